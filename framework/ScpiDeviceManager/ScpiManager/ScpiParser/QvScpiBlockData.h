#pragma once
// CScpiBlockData: the bytes of one IEEE 488.2 block parameter, read straight
// out of the connection's input buffer while the command executes, piece by
// piece (at most the buffer's capacity each), so that a block may be larger
// than the buffer. It also reads the bytes as binary values in the current
// FORMat layout and spreads interleaved values over several arrays.
//
// Threading: used only by the manager's input thread that parses and
// executes the command; no lock. A read waits until the bytes or the
// message end arrive; a channel event that breaks the wait puts the object
// into its error state.
//
// Data results: 0 data delivered; kNoMoreData; kTerminationBroken (the SCPI
// error -161 is queued); kErrorState; another negative value is the input
// buffer's failure (EQvScpiBlockDataResult, QvScpiResultCodes.h).
//
// Reading a piece may discard the input before it, the unit's earlier bytes
// included: a sink reads its other parameters before the block.
//
// Created and owned by the parser (one per block parameter); the parameter
// records only point at it. It lives until the parser releases the unit's
// parameters.

#include <cstdint>

#include "QvBScpiBlockData.h"
#include "QvScpiResultCodes.h"
#include "QvVarType.h"

namespace QvOrvane {

class IQVScpiErrorManagement;
class IQVScpiInputBuffer;

// The reading state that GetState copies out.
struct SScpiBlockDataState {
    // All ones while an indefinite block's end is not yet known.
    uint64_t m_uTotalLength = 0;
    bool m_bIndefinite = false;
    // The block must end with a line feed at the message end.
    bool m_bNlRequired = false;
    uint64_t m_uDelivered = 0;
    // Bytes taken from the input buffer since the object was set up.
    uint64_t m_uTaken = 0;
    // Position of the next unread byte in the input buffer.
    uint64_t m_uInputOffset = 0;
    // Set once the object discarded input: the parser's offsets are stale.
    bool m_bDiscarded = false;
    bool m_bEndSeen = false;
    bool m_bDone = false;
    bool m_bError = false;
    bool m_bFinished = false;
    uint64_t m_uValueCount = 0;
    uint64_t m_uValuesRead = 0;
    bool m_bSwapBytes = false;
    VARTYPE m_uValueType = VT_UI1;
    uint64_t m_uValueSize = 1;
};

class CScpiBlockData final : public CBScpiBlockData {
public:
    static constexpr uint64_t kUnknownLength = UINT64_MAX;
    static constexpr int32_t kNoMoreData = QvScpiBlockData_NoMoreData;
    static constexpr int32_t kTerminationBroken = QvScpiBlockData_TerminationBroken;
    static constexpr int32_t kErrorState = QvScpiBlockData_ErrorState;

    CScpiBlockData() = default;
    ~CScpiBlockData() override = default;

    // Called once by the parser: the block's first byte, its length (for an
    // indefinite block the bytes received so far, all ones unless endSeen),
    // the bytes the parser already read, the manager's interfaces (not
    // owned), and the rules of the block.
    void SetBlockSource(uint64_t inputOffset, uint64_t totalLength, uint64_t alreadyTaken, IQVScpiInputBuffer* pInput,
                        IQVScpiErrorManagement* pErrors, bool bNlRequired, bool bEndSeen, bool bIndefinite,
                        bool bSkipToLineEnd);

    // IQVInterfaceBase: the base interface only; not counted.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override { delete this; }

    // IQVScpiBlockData
    int32_t GetNextData(const char** ppData, uint64_t* pCount) override;
    int32_t GetBlockInfo(uint64_t* pInputOffset, uint64_t* pTotalLength, uint64_t* pTaken, bool* pEndSeen) override;
    // Reads to the block's end; 0, or kErrorState when a read failed (a -161
    // already queued for the block is no read failure). With skip
    // to line end, the input offset then moves to the next line feed.
    int32_t SkipRemainingData() override;
    // pState: an SScpiBlockDataState.
    int32_t GetState(void* pState) override;
    int32_t GetNextDataPiece(const char** ppData, uint64_t* pCount) override;
    bool HasMoreData() override { return !m_State.m_bFinished; }
    // Takes the binary layout of the current FORMat; false when it is not binary.
    bool PrepareBinaryValues() override;
    bool GetNextValue(CQvVariant& value) override;
    bool GetNextDouble(double* pValue) override;
    bool GetNextInt32(int32_t* pValue) override;
    bool GetNextArray(uint64_t count, CQvVariant& values) override;
    // The next count x arrayCount values; stream value v goes to array
    // v mod arrayCount, element v div arrayCount.
    bool GetNextScatteredArrays(uint64_t count, uint64_t arrayCount, CQvVariant* pValues) override;

private:
    int32_t ReadPiece(const char** ppData, uint64_t* pCount, bool bSingleRead);
    int32_t BreakTermination(const char* pDetail);
    // The byte after the delivered data must be a line feed.
    bool TerminatorIsLineFeed();
    int32_t SkipToLineEnd();
    // Copies count bytes of the value stream, fetching pieces as needed.
    bool TakeBytes(char* pOut, uint64_t count);
    uint64_t PieceLimit();

    IQVScpiInputBuffer* m_pInput = nullptr;
    IQVScpiErrorManagement* m_pErrors = nullptr;
    SScpiBlockDataState m_State;
    bool m_bSkipToLineEnd = false;
    // The error state came from a queued -161, not from the input buffer.
    bool m_bTerminationBroken = false;
    // The piece the value readers work through.
    const char* m_pPiece = nullptr;
    uint64_t m_uPieceSize = 0;
    uint64_t m_uPiecePos = 0;
};

}  // namespace QvOrvane
