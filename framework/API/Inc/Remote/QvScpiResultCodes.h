#pragma once
// The result codes of the SCPI runtime, one family per enum: the manager's
// buffers, the parsers, block data, FORMat, command handlers and waits. Each
// meaning is named here once, in the family that returns it; code and tests
// compare a result with the names of the family that produced it.
//
// The families are unscoped enums with the fixed underlying type int32_t, so
// that every interface keeps returning int32_t and a name compares with, and
// converts to, an int32_t as the old constants did. The numbers cross the
// interfaces (and are stored and printed): they never change. By design one
// number carries different meanings in different families: 10100 is a lock
// time-out, a broken block, a refused format or a recorded error, and 10101 a
// complete message, the end of a block or a finished command. Where one
// family hands on another's code, its name is defined from the other's.

#include <cstdint>

namespace QvOrvane {

// Reads and writes of the manager's input and output buffers and of the
// channels behind them. Handlers, parsers and waits pass these on unchanged;
// some callers test for the range Stopping..DeviceClear.
enum EQvScpiInputResult : int32_t {
    QvScpiInput_DeviceClear = -10110,  // a device clear (or abort) broke off the read or write
    QvScpiInput_Closed = -10111,       // the connection closed, the channel changed, or there is none
    QvScpiInput_Stopping = -10112,     // the manager stops
    // IQVScpiChannel::ReadInput, with the end of message: the message was
    // cut at the read limit and dropped by its channel (zero bytes).
    QvScpiInput_MessageCut = 10102,
    // IQVScpiChannel::ReadInput, with the end of message: the message ended at
    // its NL terminator and no END came (the raw socket has none; over HiSLIP
    // an NL before the DataEnd).
    QvScpiInput_MessageTerminated = 10103,
    // IQVScpiChannel::WriteOutput and WriteOutputEnd: the write found the
    // connection's output at its bound (kConnectionOutputBound) while the
    // client has sent more (the IEEE 488.2 deadlock), or found no memory to
    // queue it: the channel took none of it and dropped its queued output.
    // The output buffer then queues -430 and discards the rest of the
    // message's response; parsing goes on. Outside the range Stopping..DeviceClear.
    QvScpiInput_OutputDeadlocked = -10114,
};

// IQVScpiParser::RunParser, and the parser's input state behind it (0: more
// units follow; an input result: the unit was broken off).
enum EQvScpiParserResult : int32_t {
    QvScpiParser_MessageComplete = 10101,  // the program message is done
    QvScpiParser_LockTimeout = 10100,      // the instrument lock did not come free; -200 is recorded
    QvScpiParser_NotTaken = -7,            // no command of this parser's sets matched
    QvScpiParser_LockParked = -10113,      // the unit waits for another connection's lock, unread; it is parsed again
};

// CScpiBlockData's reads (IQVScpiBlockData).
enum EQvScpiBlockDataResult : int32_t {
    QvScpiBlockData_NoMoreData = 10101,         // the block is read to its end
    QvScpiBlockData_TerminationBroken = 10100,  // the block broke its termination rule; -161 is queued
    // The object is in its error state; the parser returns it as the input's device clear.
    QvScpiBlockData_ErrorState = QvScpiInput_DeviceClear,
};

// CScpiSubsystemFormat's writers and layouts.
enum EQvScpiFormatResult : int32_t {
    QvScpiFormat_Refused = 10100,  // refused; the SCPI error is kept as the format's last error
};

// The results of a command handler, and of CCommandExecutionData's getters
// and writers; input results are passed on as well.
enum EQvScpiExecutionResult : int32_t {
    QvScpiExecution_Done = 0,                         // done
    QvScpiExecution_ErrorRecorded = 10100,            // an SCPI error was recorded
    QvScpiExecution_Finished = 10101,                 // done, nothing more
    QvScpiExecution_NotMine = QvScpiParser_NotTaken,  // not this handler's command: the parser tries the next
};

// The waits of the status registers, *WAI, *OPC?, the service request and the
// global operations. A device clear and a stop end them with the input
// results, which handlers pass on.
enum EQvScpiWaitResult : int32_t {
    QvScpiWait_Done = 0,                               // the awaited event came
    QvScpiWait_TimedOut = -10100,                      // the time-out passed first
    QvScpiWait_DeviceClear = QvScpiInput_DeviceClear,  // a device clear, or no abort event to wait on
    QvScpiWait_Stopping = QvScpiInput_Stopping,        // the manager stops
};

// IQVScpiMultichannelFunctionality::WaitForGlobalOperations.
inline constexpr int32_t QvGlobalOperations_Done = QvScpiWait_Done;
inline constexpr int32_t QvGlobalOperations_Aborted = QvScpiWait_DeviceClear;
inline constexpr int32_t QvGlobalOperations_Stopping = QvScpiWait_Stopping;

// CCommandExecutionData and the command templates tell the input results
// apart by the range Stopping..DeviceClear and pass them on; a wait's
// time-out, which the templates answer themselves, lies outside it.
static_assert(QvScpiInput_Stopping + 1 == QvScpiInput_Closed && QvScpiInput_Closed + 1 == QvScpiInput_DeviceClear,
              "the input results are the range Stopping..DeviceClear");
static_assert(int32_t{QvScpiWait_TimedOut} > int32_t{QvScpiInput_DeviceClear},
              "a wait's time-out is not an input result");

}  // namespace QvOrvane
