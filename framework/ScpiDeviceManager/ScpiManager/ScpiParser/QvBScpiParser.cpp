#include "QvBScpiParser.h"

namespace QvOrvane {

uint64_t CBScpiParser::GetInputOffset(IQVScpiInputBuffer** ppInput, uint64_t* pOffset)
{
    if (ppInput != nullptr) {
        *ppInput = nullptr;
    }
    if (pOffset != nullptr) {
        *pOffset = 0;
    }
    return 0;
}

void CBScpiParser::SetInstrumentNumber(uint32_t instrument)
{
    m_uInstrumentNumber = instrument;
    if (instrument != kNoInstrument) {
        OnAttach();
    } else {
        OnDetach();
    }
}

}  // namespace QvOrvane
