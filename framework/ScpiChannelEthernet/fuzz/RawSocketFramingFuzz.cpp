// libFuzzer target of the raw-socket framing: the control-port requests, the
// IEEE 1174 receive filter and the data connections' message framer. The first
// byte chooses the read size, the split mode and the framer's limit; the rest
// arrives in reads of that size. Every read must keep the framing's line
// bounded and the filter's count within its read; the framer must cut the same
// messages whether the bytes come in reads or at once, each within its limits
// (its definite blocks' bytes count apart) and ended by its LF, the only one
// the message scanner finds in it, or cut at a limit and then empty; its
// memory stays within its bytes and two segments.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "RemoteCommon/QvScpiMessageScanner.h"
#include "ScpiChannelEthernet/QvControlPortFraming.h"
#include "ScpiChannelEthernet/QvIeee1174ReceiveFilter.h"
#include "ScpiChannelEthernet/QvRawMessageFramer.h"

namespace {

// The most one message may hold: its limit and its blocks' bytes.
size_t MessageBound(size_t limit)
{
    return limit + QvOrvane::CRawMessageFramer::kBlockLimit;
}

// Reads every whole message out of the framer, in parts of three bytes.
void TakeAll(QvOrvane::CRawMessageFramer& framer, size_t limit, std::vector<std::string>& messages)
{
    while (framer.GetWholeCount() > 0) {
        std::string message;
        bool bEnd = false;
        bool bCut = false;
        while (!bEnd) {
            char part[3];
            const size_t read = framer.Read(part, sizeof part, bEnd, bCut);
            if (read == 0 && !bEnd) {
                std::abort();
            }
            message.append(part, read);
        }
        if (message.size() > MessageBound(limit) || (bCut && !message.empty()) ||
            (!bCut && (message.empty() || message.back() != '\n'))) {
            std::abort();
        }
        // A fresh scanner ends the message at its last byte and nowhere before.
        QvOrvane::CScpiMessageScanner scanner(QvOrvane::CScpiMessageScanner::EIndefiniteEnd::AtLf);
        for (size_t i = 0; i < message.size(); ++i) {
            if (scanner.Step(message[i]) != (i + 1 == message.size())) {
                std::abort();
            }
        }
        messages.push_back(bCut ? std::string("<cut>") : message);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t readSize = (data[0] & 0x3F) + 1;
    const bool split = (data[0] & 0x40) != 0;
    QvOrvane::CControlPortFraming framing;
    QvOrvane::CIeee1174ReceiveFilter filter;
    std::vector<QvOrvane::SControlRequest> requests;
    const size_t limit = (data[0] & 0x80) != 0 ? 16 : QvOrvane::CRawMessageFramer::DefaultLimit;
    QvOrvane::CRawMessageFramer pieces(limit);
    QvOrvane::CRawMessageFramer whole(limit);
    std::vector<std::string> fromPieces;
    std::vector<std::string> fromWhole;
    whole.Feed(reinterpret_cast<const char*>(data + 1), size - 1);
    TakeAll(whole, limit, fromWhole);
    for (size_t pos = 1; pos < size; pos += readSize) {
        const size_t n = size - pos < readSize ? size - pos : readSize;
        framing.Feed(reinterpret_cast<const char*>(data + pos), n, requests);
        if (framing.PendingSize() >= QvOrvane::CControlPortFraming::MaxLineSize) {
            std::abort();
        }
        pieces.Feed(reinterpret_cast<const char*>(data + pos), n);
        if (pieces.GetHeldSize() > (pieces.GetWholeCount() + 1) * MessageBound(limit) ||
            pieces.GetReservedSize() > pieces.GetHeldSize() + 2 * QvOrvane::CByteQueue::kSegmentSize) {
            std::abort();
        }
        TakeAll(pieces, limit, fromPieces);
        // An exact-size copy, so that the sanitizer sees any read past it.
        std::vector<char> read(data + pos, data + pos + n);
        size_t count = read.size();
        const QvOrvane::CIeee1174ReceiveFilter::SResult r = filter.Filter(read.data(), count, split);
        if (count + 4 * r.m_nPolls + r.m_nHeldBack != n || (r.m_bSplit && r.m_nSplitAt != count)) {
            std::abort();
        }
    }
    if (fromPieces != fromWhole || pieces.GetHeldSize() != whole.GetHeldSize()) {
        std::abort();
    }
    return 0;
}
