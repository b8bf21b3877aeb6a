#pragma once
// The bits of the IEEE 488.2 status byte (STB) and of its service request
// enable (SRE), as bit numbers (a status register's bit in its parent) and as
// masks. The registers, the manager and every transport's copy of the status
// byte use these names. Threading: constants only.

#include <cstdint>

namespace QvOrvane::StatusByte {

// Bit numbers.
inline constexpr int32_t kErrorQueueBit = 2;        // ERR: the error queue is not empty (SCPI)
inline constexpr int32_t kQuestionableBit = 3;      // QUES: summary of STATus:QUEStionable
inline constexpr int32_t kMessageAvailableBit = 4;  // MAV: a response waits
inline constexpr int32_t kEventStatusBit = 5;       // ESB: summary of the event status register
inline constexpr int32_t kRequestServiceBit = 6;    // RQS (serial poll) or MSS (*STB?)
inline constexpr int32_t kOperationBit = 7;         // OPER: summary of STATus:OPERation

// Masks.
inline constexpr uint8_t kMessageAvailable = 1u << kMessageAvailableBit;
inline constexpr uint8_t kEventStatus = 1u << kEventStatusBit;
inline constexpr uint8_t kRequestService = 1u << kRequestServiceBit;
// Every bit but bit 6: what SRE holds and what the summary is taken from.
inline constexpr uint8_t kSummarised = static_cast<uint8_t>(~kRequestService);
// What a connection takes of the manager's status byte: MAV and RQS it keeps
// itself, from its own output and its own service requests.
inline constexpr uint8_t kFromManager = static_cast<uint8_t>(kSummarised & ~kMessageAvailable);

}  // namespace QvOrvane::StatusByte
