#pragma once
// CIeee1174ReceiveFilter: the receive filter of a raw-socket data connection
// in the IEEE 1174 protocol modes. It takes "&POL" out of the data stream so
// that the connection answers it at once, and steps over IEEE 488.2 block
// data so that block bytes are never taken for control text. No socket:
// bytes go in, the shortened count and what to do come out.
//
// Rules (IEEE 1174 receive side):
// - "&POL" (any case) is recognised only within one read; the two bytes
//   after it (normally "\r\n") stay in the stream. Every other "&" line
//   passes on for the IEEE 1174 kernel's parser.
// - "#<n><n digits>" starts a definite block whose bytes pass unexamined;
//   "#0" (indefinite) lets the rest of the stream pass until Reset.
// - Scanner state, skip count and header survive between reads, so a block
//   header or block split across reads is handled.
// - With split set, a "&POL" after other data ends the read before its "&":
//   the caller holds the bytes from there back for the next read, which then
//   begins with "&POL" (the query line is answered before the poll).
//
//   CIeee1174ReceiveFilter filter;
//   char data[] = "*STB?\n&POL\r\n";
//   size_t count = 12;
//   filter.Filter(data, count, false);   // count 8: "*STB?\n\r\n", m_nPolls 1
//
// Threading: none; the owning connection serialises all calls.

#include <cstddef>
#include <cstdint>
#include <string>

namespace QvOrvane {

class CIeee1174ReceiveFilter {
public:
    enum class EState : uint32_t {
        Scanning = 0,
        ReadingBlockHeader = 1,
        SkippingBlockData = 2,
    };

    struct SResult {
        // The read ends early at m_nSplitAt (split mode): the bytes from there
        // on go back to the caller's pending input.
        bool m_bSplit = false;
        size_t m_nSplitAt = 0;
        size_t m_nHeldBack = 0;  // bytes from m_nSplitAt on
        // The filter met a state it cannot be in and started afresh.
        bool m_bInvalidState = false;
        uint32_t m_nPolls = 0;
    };

    // Filters pBytes[0, count) in place; count shrinks by four per removed
    // "&POL" (and to the split position). m_nPolls of the result counts the
    // removed ones, each to be answered in order.
    SResult Filter(char* pBytes, size_t& count, bool bSplit);
    // Scanner state 0, skip count 0, header empty.
    void Reset();

    EState GetState() const { return m_eState; }
    uint64_t GetSkipCount() const { return m_nSkipCount; }

private:
    EState m_eState = EState::Scanning;
    uint64_t m_nSkipCount = 0;  // block bytes still to pass
    std::string m_sHeader;      // the block header read so far
};

}  // namespace QvOrvane
