// libFuzzer target of the raw-socket framing: the control-port requests and
// the IEEE 1174 receive filter. The first byte chooses the read size and the
// split mode; the rest arrives in reads of that size. Every read must keep
// the framing's line bounded and the filter's count within its read.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ScpiChannelEthernet/QvControlPortFraming.h"
#include "ScpiChannelEthernet/QvIeee1174ReceiveFilter.h"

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
    for (size_t pos = 1; pos < size; pos += readSize) {
        const size_t n = size - pos < readSize ? size - pos : readSize;
        framing.Feed(reinterpret_cast<const char*>(data + pos), n, requests);
        if (framing.PendingSize() >= QvOrvane::CControlPortFraming::MaxLineSize) {
            std::abort();
        }
        // An exact-size copy, so that the sanitizer sees any read past it.
        std::vector<char> read(data + pos, data + pos + n);
        size_t count = read.size();
        const QvOrvane::CIeee1174ReceiveFilter::SResult r = filter.Filter(read.data(), count, split);
        if (count + 4 * r.m_nPolls + r.m_nHeldBack != n || (r.m_bSplit && r.m_nSplitAt != count)) {
            std::abort();
        }
    }
    return 0;
}
