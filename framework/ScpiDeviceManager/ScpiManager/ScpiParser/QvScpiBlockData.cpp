// CScpiBlockData: piece reading, the termination rules, binary values and
// scattered arrays.
#include "QvScpiBlockData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"
#include "QvVariant.h"

namespace QvOrvane {

namespace {

const char kIndefiniteText[] = "indefinite block data requires NL/EOI termination";
const char kShortText[] = "definite block data ended before its announced length";
constexpr uint64_t kMaxValueSize = 8;

void SwapBytes(char* pValue, uint64_t size)
{
    std::reverse(pValue, pValue + size);
}

}  // namespace

void* CScpiBlockData::GetInterface(int32_t id)
{
    return id == QvIID_IQVInterfaceBase ? static_cast<IQVInterfaceBase*>(this) : nullptr;
}

void CScpiBlockData::SetBlockSource(uint64_t inputOffset, uint64_t totalLength, uint64_t alreadyTaken,
                                    IQVScpiInputBuffer* pInput, IQVScpiErrorManagement* pErrors, bool bNlRequired,
                                    bool bEndSeen, bool bIndefinite, bool bSkipToLineEnd)
{
    m_State = SScpiBlockDataState();
    m_State.m_uInputOffset = inputOffset;
    m_State.m_uTotalLength = bIndefinite && !bEndSeen ? kUnknownLength : totalLength;
    m_State.m_uTaken = alreadyTaken;
    m_State.m_bNlRequired = bNlRequired;
    m_State.m_bEndSeen = bEndSeen;
    m_State.m_bIndefinite = bIndefinite;
    m_pInput = pInput;
    m_pErrors = pErrors;
    m_bSkipToLineEnd = bSkipToLineEnd;
    m_bTerminationBroken = false;
    m_pPiece = nullptr;
    m_uPieceSize = 0;
    m_uPiecePos = 0;
}

uint64_t CScpiBlockData::PieceLimit()
{
    const uint64_t capacity = m_pInput->GetMaxSize();
    if (m_State.m_uTotalLength == kUnknownLength) {
        return capacity;
    }
    return std::min(capacity, m_State.m_uTotalLength - std::min(m_State.m_uTaken, m_State.m_uTotalLength));
}

int32_t CScpiBlockData::BreakTermination(const char* pDetail)
{
    m_State.m_bError = true;
    m_State.m_bFinished = true;
    m_bTerminationBroken = true;
    if (m_pErrors != nullptr) {
        m_pErrors->AddError(-161, pDetail);
    }
    return kTerminationBroken;
}

bool CScpiBlockData::TerminatorIsLineFeed()
{
    const char* pData = nullptr;
    uint64_t count = 0;
    uint8_t end = 0;
    const int32_t result = m_pInput->GetPointer(m_State.m_uInputOffset, 1, &pData, &count, &end);
    return result == 0 && count != 0 && pData != nullptr && pData[0] == '\n';
}

int32_t CScpiBlockData::ReadPiece(const char** ppData, uint64_t* pCount, bool bSingleRead)
{
    if (ppData == nullptr || pCount == nullptr) {
        return -4;
    }
    *ppData = nullptr;
    *pCount = 0;
    SScpiBlockDataState& s = m_State;
    if (s.m_bError) {
        return kErrorState;
    }
    if (s.m_uDelivered == s.m_uTotalLength) {
        s.m_bDone = true;
        s.m_bFinished = true;
        return kNoMoreData;
    }
    if (m_pInput == nullptr) {
        s.m_bError = true;
        s.m_bFinished = true;
        return kErrorState;
    }

    uint64_t limit = 0;
    if (s.m_uDelivered == 0 && s.m_uTotalLength != kUnknownLength && s.m_uTaken == s.m_uTotalLength) {
        // The parser read the whole block ahead: it is all in the buffer.
        s.m_uTaken = 0;
        limit = s.m_uTotalLength;
    } else if (s.m_uDelivered != 0 && s.m_bEndSeen) {
        limit = 0;
    } else {
        if (s.m_uDelivered == 0) {
            s.m_uTaken = 0;
        }
        // What lies before the offset (the unit's start or the previous
        // piece) is of no further use.
        m_pInput->Discard(s.m_uInputOffset, 0);
        s.m_bDiscarded = true;
        s.m_uInputOffset = 0;
        limit = PieceLimit();
    }

    const char* pFirst = nullptr;
    uint64_t count = 0;
    while (limit != 0) {
        const char* pData = nullptr;
        uint64_t got = 0;
        uint8_t end = 0;
        const int32_t result = m_pInput->GetPointer(s.m_uInputOffset, limit, &pData, &got, &end);
        if (result < 0) {
            s.m_bDone = false;
            s.m_bError = true;
            s.m_bFinished = true;
            return result;
        }
        got = std::min(got, limit);
        if (got != 0 && pFirst != nullptr && pData != pFirst + count) {
            break;  // not contiguous with the piece so far: left for the next call
        }
        if (end != 0) {
            s.m_bEndSeen = true;
            s.m_bDone = true;
            s.m_bFinished = true;
        }
        if (got != 0 && pFirst == nullptr) {
            pFirst = pData;
        }
        count += got;
        s.m_uInputOffset += got;
        limit -= got;
        if (bSingleRead || s.m_bEndSeen || got == 0) {
            break;
        }
    }
    s.m_uTaken += count;
    s.m_uDelivered += count;
    if (s.m_uDelivered == s.m_uTotalLength) {
        s.m_bDone = true;
        s.m_bFinished = true;
    }

    if (count != 0) {
        if (s.m_bIndefinite && s.m_bEndSeen) {
            bool terminatorIsLf = false;
            if (s.m_uTotalLength == kUnknownLength) {
                // The last byte is the message terminator, not data.
                terminatorIsLf = pFirst[count - 1] == '\n';
                --count;
                --s.m_uDelivered;
                s.m_uTotalLength = s.m_uDelivered;
            } else if (s.m_bDone) {
                terminatorIsLf = TerminatorIsLineFeed();
            } else {
                terminatorIsLf = true;
            }
            if (s.m_bNlRequired && !terminatorIsLf) {
                return BreakTermination(kIndefiniteText);
            }
            if (count == 0) {
                return kNoMoreData;
            }
        }
        *ppData = pFirst;
        *pCount = count;
        return 0;
    }
    if (!s.m_bIndefinite && s.m_uDelivered < s.m_uTotalLength) {
        // The message ended inside the block.
        return BreakTermination(kShortText);
    }
    if (s.m_bIndefinite && s.m_bNlRequired) {
        return BreakTermination(kIndefiniteText);
    }
    s.m_bFinished = true;
    return kNoMoreData;
}

int32_t CScpiBlockData::GetNextData(const char** ppData, uint64_t* pCount)
{
    return ReadPiece(ppData, pCount, false);
}

int32_t CScpiBlockData::GetNextDataPiece(const char** ppData, uint64_t* pCount)
{
    return ReadPiece(ppData, pCount, true);
}

int32_t CScpiBlockData::GetBlockInfo(uint64_t* pInputOffset, uint64_t* pTotalLength, uint64_t* pTaken, bool* pEndSeen)
{
    if (pInputOffset != nullptr) {
        *pInputOffset = m_State.m_uInputOffset;
    }
    if (pTotalLength != nullptr) {
        *pTotalLength = m_State.m_uTotalLength;
    }
    if (pTaken != nullptr) {
        *pTaken = m_State.m_uTaken;
    }
    if (pEndSeen != nullptr) {
        *pEndSeen = m_State.m_bEndSeen;
    }
    return 0;
}

int32_t CScpiBlockData::GetState(void* pState)
{
    if (pState == nullptr) {
        return -4;
    }
    *static_cast<SScpiBlockDataState*>(pState) = m_State;
    return 0;
}

int32_t CScpiBlockData::SkipRemainingData()
{
    int32_t result = 0;
    while (result == 0) {
        const char* pData = nullptr;
        uint64_t count = 0;
        result = GetNextDataPiece(&pData, &count);
    }
    m_pPiece = nullptr;
    m_uPieceSize = m_uPiecePos = 0;
    if (result < 0) {
        // A broken termination is a reported command error; the input
        // itself is intact up to the message end.
        return m_bTerminationBroken ? 0 : kErrorState;
    }
    if (m_bSkipToLineEnd && !m_State.m_bEndSeen && m_pInput != nullptr) {
        return SkipToLineEnd() < 0 ? kErrorState : 0;
    }
    return 0;
}

int32_t CScpiBlockData::SkipToLineEnd()
{
    SScpiBlockDataState& s = m_State;
    for (;;) {
        const uint64_t capacity = m_pInput->GetMaxSize();
        if (s.m_uInputOffset >= capacity) {
            // Nothing is held at the capacity: make room first.
            m_pInput->Discard(s.m_uInputOffset, 0);
            s.m_bDiscarded = true;
            s.m_uInputOffset = 0;
        }
        const char* pData = nullptr;
        uint64_t count = 0;
        uint8_t end = 0;
        const int32_t result =
            m_pInput->GetPointer(s.m_uInputOffset, capacity - s.m_uInputOffset, &pData, &count, &end);
        if (result < 0) {
            s.m_bError = true;
            return result;
        }
        const char* pLf = count != 0 ? static_cast<const char*>(std::memchr(pData, '\n', count)) : nullptr;
        if (pLf != nullptr) {
            s.m_uInputOffset += static_cast<uint64_t>(pLf - pData);
            return 0;
        }
        s.m_uInputOffset += count;
        if (end != 0 || count == 0) {
            s.m_bEndSeen = true;
            return kNoMoreData;
        }
        m_pInput->Discard(s.m_uInputOffset, 0);
        s.m_bDiscarded = true;
        s.m_uInputOffset = 0;
    }
}

bool CScpiBlockData::PrepareBinaryValues()
{
    IQVScpiSubsystemFormat* p_Format = QvQueryInterface<IQVScpiSubsystemFormat>(m_pErrors);
    if (p_Format == nullptr) {
        QV_SYSTEM_ERROR("p_Format != NULL", this, "missing interface", -3);
    }
    int64_t elementSize = 0;
    int64_t headerless = 0;
    uint8_t binary = 0;
    uint8_t swapFlag = 0;
    VARTYPE valueType = VT_EMPTY;
    if (p_Format->GetBinaryElementFormat(&elementSize, &headerless, &binary, &swapFlag, &valueType) != 0 ||
        binary == 0 || elementSize < 0) {
        return false;
    }
    uint64_t valueSize = static_cast<uint64_t>(elementSize);
    bool swap = swapFlag != 0;
    if (valueSize == 0) {
        valueSize = 1;
        valueType = VT_UI1;
        swap = false;
    }
    if (valueSize > kMaxValueSize || GetVarTypeSize(valueType) != valueSize) {
        return false;  // a layout no variant can hold
    }
    m_State.m_uValuesRead = 0;
    m_State.m_uValueSize = valueSize;
    m_State.m_bSwapBytes = swap;
    m_State.m_uValueType = valueType;
    const uint64_t remaining =
        m_State.m_uTotalLength == kUnknownLength ? kUnknownLength : m_State.m_uTotalLength - m_State.m_uDelivered;
    m_State.m_uValueCount = remaining / valueSize;
    return true;
}

bool CScpiBlockData::TakeBytes(char* pOut, uint64_t count)
{
    while (count != 0) {
        if (m_uPiecePos == m_uPieceSize) {
            const char* pData = nullptr;
            uint64_t got = 0;
            if (GetNextData(&pData, &got) != 0 || got == 0) {
                m_pPiece = nullptr;
                m_uPieceSize = m_uPiecePos = 0;
                return false;
            }
            m_pPiece = pData;
            m_uPieceSize = got;
            m_uPiecePos = 0;
        }
        const uint64_t part = std::min(count, m_uPieceSize - m_uPiecePos);
        std::memcpy(pOut, m_pPiece + m_uPiecePos, part);
        m_uPiecePos += part;
        pOut += part;
        count -= part;
    }
    return true;
}

bool CScpiBlockData::GetNextValue(CQvVariant& value)
{
    const uint64_t size = m_State.m_uValueSize;
    if (size == 0 || size > kMaxValueSize) {
        return false;
    }
    char bytes[kMaxValueSize] = {};
    if (!TakeBytes(bytes, size)) {
        return false;
    }
    if (m_State.m_bSwapBytes && size > 1) {
        SwapBytes(bytes, size);
    }
    if (value.vt != m_State.m_uValueType) {
        if (value.Clear() != 0) {
            return false;
        }
        value.vt = m_State.m_uValueType;
    }
    value.ullVal = 0;
    std::memcpy(&value.ullVal, bytes, size);
    ++m_State.m_uValuesRead;
    return true;
}

bool CScpiBlockData::GetNextDouble(double* pValue)
{
    CQvVariant value;
    if (pValue == nullptr || !GetNextValue(value)) {
        return false;
    }
    if (value.vt != VT_R8 && value.ChangeType(VT_R8) != 0) {
        return false;
    }
    *pValue = value.dblVal;
    return true;
}

bool CScpiBlockData::GetNextInt32(int32_t* pValue)
{
    CQvVariant value;
    if (pValue == nullptr || !GetNextValue(value)) {
        return false;
    }
    if (value.vt != VT_I4 && value.ChangeType(VT_I4) != 0) {
        return false;
    }
    *pValue = value.lVal;
    return true;
}

bool CScpiBlockData::GetNextArray(uint64_t count, CQvVariant& values)
{
    return GetNextScatteredArrays(count, 1, &values);
}

bool CScpiBlockData::GetNextScatteredArrays(uint64_t count, uint64_t arrayCount, CQvVariant* pValues)
{
    if (pValues == nullptr || arrayCount == 0) {
        return false;
    }
    if (count == 1) {
        for (uint64_t a = 0; a < arrayCount; ++a) {
            if (!GetNextValue(pValues[a])) {
                return false;
            }
        }
        return true;
    }
    const VARTYPE vt = m_State.m_uValueType;
    const uint64_t size = m_State.m_uValueSize;
    uint64_t total = 0;
    if (size == 0 || size > kMaxValueSize || GetVarTypeSize(vt) != size ||
        __builtin_mul_overflow(count, arrayCount, &total) || count > UINT32_MAX) {
        return false;
    }
    std::vector<char*> data(arrayCount, nullptr);
    for (uint64_t a = 0; a < arrayCount; ++a) {
        CQvVariant& v = pValues[a];
        int32_t lower = -1;
        int32_t upper = -1;
        const bool fits = v.vt == (VT_ARRAY | vt) && v.parray != nullptr && SafeArrayGetDim(v.parray) == 1 &&
                          SafeArrayGetLBound(v.parray, 1, &lower) == 0 && lower == 0 &&
                          SafeArrayGetUBound(v.parray, 1, &upper) == 0 &&
                          static_cast<int64_t>(upper) + 1 == static_cast<int64_t>(count);
        if (!fits) {
            if (v.Clear() != 0) {
                return false;
            }
            SAFEARRAY* psa = SafeArrayCreateVector(vt, 0, static_cast<uint32_t>(count));
            if (psa == nullptr) {
                QV_REPORT_ERROR("psa != NULL", "QvOrvane::CScpiBlockData::GetNextScatteredArrays", this,
                                "SafeArrayCreateVector failed", -3);
                return false;
            }
            v.vt = VT_ARRAY | vt;
            v.parray = psa;
        }
        data[a] = static_cast<char*>(v.parray->pvData);
    }
    bool complete = true;
    if (arrayCount == 1) {
        complete = TakeBytes(data[0], count * size);
    } else {
        for (uint64_t v = 0; v < total && complete; ++v) {
            complete = TakeBytes(data[v % arrayCount] + (v / arrayCount) * size, size);
        }
    }
    if (!complete) {
        for (uint64_t a = 0; a < arrayCount; ++a) {
            pValues[a].Clear();
        }
        return false;
    }
    if (m_State.m_bSwapBytes && size > 1) {
        for (uint64_t a = 0; a < arrayCount; ++a) {
            for (uint64_t i = 0; i < count; ++i) {
                SwapBytes(data[a] + i * size, size);
            }
        }
    }
    m_State.m_uValuesRead += total;
    return true;
}

}  // namespace QvOrvane
