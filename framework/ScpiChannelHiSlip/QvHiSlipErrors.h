/*
 * Gives the numeric codes and the fixed English texts that a session puts into its FatalError and
 * Error messages. The code travels as the control code of the message header and the text as its
 * payload, so the two are picked separately at the place of the failure and one code goes with
 * several texts. In the lock handlers a FatalError ends the session, while an Error leaves it
 * running.
 */
#pragma once
// The error codes a HiSLIP server sends with FatalError and Error (IVI-6.1
// meanings) and the texts this server sends with them.

#include <cstdint>

namespace QvOrvane {

// FatalError control codes.
enum class EHiSlipFatalError : uint8_t {
    // Also stands for failures on the server's own side, such as a missing lock manager or a child
    // process that can't be reached.
    Unidentified = 0,
    PoorlyFormedHeader = 1,
    ChannelsNotEstablished = 2,
    InvalidInitializationSequence = 3,
    // During a hand-over this is the code for a child that replied with something other than "1".
    TooManyConnections = 4,
};

// Error control codes.
enum class EHiSlipError : uint8_t {
    // The numbers overlap with those of the fatal codes: 1 is a poorly formed header there and an
    // unrecognized message type here. Only the message type tells them apart, so a value must not
    // be moved between the enums by a cast.
    Unidentified = 0,
    UnrecognizedMessageType = 1,
    UnrecognizedControlCode = 2,
    UnrecognizedVendorMessage = 3,
};

namespace HiSlipText {
// The hand-over code measures its text with strlen, so the terminating zero does not go onto the
// wire.
inline constexpr const char kInvalidSubaddress[] = "HiSLIP initialization error: invalid sub-address";
inline constexpr const char kInitInternalServerError[] = "HiSLIP initialization error: internal server error";
inline constexpr const char kInternalServerError[] = "internal server error";
inline constexpr const char kErrorReadingPayload[] = "HiSLIP protocol error: error reading payload";
inline constexpr const char kPayloadTooSmall[] = "HiSLIP protocol error: payload to send to client too small";
inline constexpr const char kWritingFailed[] = "HiSLIP transport error: writing message failed";
inline constexpr const char kPayloadExceedsBuffer[] = "HiSLIP transport error: payload exceeds buffer size.";
inline constexpr const char kInvalidPrologue[] = "HiSLIP protocol error: invalid prologue.";
inline constexpr const char kInvalidControlCode[] = "HiSLIP protocol error: invalid control code";
// Sent for a lock release that carries a lock string, and for a lock information request with a
// payload length other than 0.
inline constexpr const char kPayloadNotExpected[] = "HiSLIP protocol error: payload not expected";
inline constexpr const char kAsyncNotEstablished[] = "HiSLIP protocol error: asynchronous channel not established";
inline constexpr const char kInvalidMessageType[] = "HiSLIP initialization error: invalid message type";
inline constexpr const char kAsyncBeforeInitializeResponse[] =
    "HiSLIP initialization error: asynchronous channel open before \"InitializeResponse\" message";
inline constexpr const char kVersionIncompatibility[] = "HiSLIP initialization error: HiSLIP version incompatibility";
inline constexpr const char kInvalidSessionId[] = "HiSLIP initialization error: invalid session ID";
inline constexpr const char kUnknownSessionId[] = "HiSLIP initialization error: unknown session ID";
inline constexpr const char kInitializeMissing[] = "HiSLIP initialization error: \"Initialize\" message missing";
inline constexpr const char kSessionAlreadyEstablished[] = "HiSLIP initialization error: session already established";
inline constexpr const char kTooManyConnections[] = "HiSLIP initialization error: too many connections";
inline constexpr const char kInvalidPayload[] = "HiSLIP protocol error: invalid payload";
inline constexpr const char kChildNotAccessible[] = "HiSLIP initialization error: child HiSLIP server not accessible";
inline constexpr const char kDiagnosticLimits[] = "HiSLIP protocol error: payload exceeds diagnostic limits";
inline constexpr const char kFatalServerError[] = "Fatal HiSLIP server error";
// Goes out as an Error: the request is dropped unanswered otherwise, and the session goes on.
inline constexpr const char kLockStringTooLong[] = "HiSLIP protocol error: lock string too long";
// The two device clear texts keep the spelling clients already match on.
inline constexpr const char kNoDeviceClearInProgress[] =
    "HiSLIP protcol error: no device clear transaction in progress";
inline constexpr const char kDeviceClearInProgress[] =
    "HiSLIP protcol error: device clear transaction already in progress";
}  // namespace HiSlipText

}  // namespace QvOrvane
