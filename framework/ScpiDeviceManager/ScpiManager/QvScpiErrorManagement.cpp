/*
 * Turns error codes into queue entries with a text and turns entries back into replies. The
 * AddError variants take the client from the running turn and, like AddClientError, pass through
 * AddLookedUp, which settles the code and text before the queue stores them. The read side pops
 * entries, so reading an error also removes it. WriteErrorResponse does the same for a query and
 * sends the joined text to the connected output.
 */
#include "QvScpiErrorManagement.h"

#include "QvScpiErrorTable.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiParserInterfaces.h"
#include "QvScpiTurn.h"

namespace QvOrvane {

CScpiErrorManagement::CScpiErrorManagement(IErrorManagementContext* pContext, uint64_t queueSize, uint64_t infoLength)
    : m_pContext(pContext), m_Queue(pContext, queueSize, infoLength)
{
}

void CScpiErrorManagement::Connect(IStatusConditionBit* pStatus, IResponseUnitWriter* pOutput, const CScpiTurn* pTurn)
{
    m_pTurn = pTurn;
    m_Queue.Connect(pStatus);
    m_pOutput = pOutput;
}

// Returns a counted reference rather than a bare pointer: the temporary lives until the end of the
// caller's full expression, so the client stays held during the whole add.
CInterfacePtr<IQVScpiChannel> CScpiErrorManagement::TurnClient() const
{
    return m_pTurn != nullptr ? m_pTurn->ChannelRef() : CInterfacePtr<IQVScpiChannel>();
}

void CScpiErrorManagement::AddLookedUp(IQVScpiChannel* pClient, int16_t code, const char* pInfo, bool bNotify,
                                       const QvUuid& identifier, const char* pExtra)
{
    if (code == 0) {
        return;
    }
    // The look-up may replace the code that is queued; without a context the code stays as given.
    int16_t queueCode = code;
    std::string text;
    bool found = false;
    if (m_pContext != nullptr) {
        found = m_pContext->FindErrorText(code, queueCode, text);
    } else if (const char* pStandard = FindStandardScpiErrorText(code)) {
        text = pStandard;
        found = true;
    }
    if (!found) {
        // For codes with no text: 42 and -350 are queued as -300, while -113 or -450 becomes -200.
        // The original code is not kept in the entry.
        if (code > 0 || (code <= -300 && code >= -399)) {
            queueCode = -300;
            text = "Device specific error";
        } else {
            queueCode = -200;
            text = "Execution error";
        }
    }
    m_Queue.Add(pClient, queueCode, text.c_str(), pInfo, bNotify, identifier, pExtra, false, true);
}

void CScpiErrorManagement::AddClientError(IQVScpiChannel* pClient, int16_t code, const char* pInfo)
{
    AddLookedUp(pClient, code, pInfo, true, QvNullUuid, nullptr);
}

// The errors of the Part's interface are the running turn's client's.
void CScpiErrorManagement::AddError(int16_t code, const char* pInfo)
{
    // Code 0 means no error; testing it here avoids fetching the turn's client for nothing.
    if (code != 0) {
        AddLookedUp(TurnClient().Get(), code, pInfo, true, QvNullUuid, nullptr);
    }
}

void CScpiErrorManagement::AddErrorNoNotify(int16_t code, const char* pInfo)
{
    if (code != 0) {
        AddLookedUp(TurnClient().Get(), code, pInfo, false, QvNullUuid, nullptr);
    }
}

void CScpiErrorManagement::AddErrorEx(int16_t code, const char* pInfo, const QvUuid& identifier, const char* pExtra)
{
    if (code != 0) {
        AddLookedUp(TurnClient().Get(), code, pInfo, true, identifier, pExtra);
    }
}

void CScpiErrorManagement::AddCriticalSystemError()
{
    // Bypasses the text look-up, so the code and text do not depend on registered texts. The last
    // two flags keep the code on overflow and insert at the front.
    m_Queue.Add(TurnClient().Get(), -310, "Critical system error", "", true, QvNullUuid, nullptr, true, false);
}

void CScpiErrorManagement::GetNextError(int16_t* pCode, Text& text)
{
    SScpiErrorEntry entry;
    m_Queue.Pop(entry);
    // The entry is already removed at this point, so a caller passing null for the code still
    // consumes the error.
    if (pCode != nullptr) {
        *pCode = entry.m_iCode;
    }
    text = Text(entry.ResponseForm());
}

void CScpiErrorManagement::GetNextErrorEx(int16_t* pCode, Text& text, QvUuid& identifier, Text& extra)
{
    SScpiErrorEntry entry;
    m_Queue.Pop(entry);
    if (pCode != nullptr) {
        *pCode = entry.m_iCode;
    }
    // Unlike ResponseForm, this text has no code and no quotes, and a comma joins the info:
    // "Undefined header" with info "FOO" gives Undefined header,FOO.
    std::string full = entry.m_sText;
    if (!entry.m_sInfo.empty()) {
        full += ',';
        full += entry.m_sInfo;
    }
    text = Text(full);
    identifier = entry.m_Identifier;
    extra = Text(entry.m_sExtra);
}

void CScpiErrorManagement::ClearErrorQueue()
{
    m_Queue.Clear();
}

uint64_t CScpiErrorManagement::GetErrorCount()
{
    return m_Queue.Count();
}

int32_t CScpiErrorManagement::WriteErrorResponse(bool bCodesOnly, bool bAll)
{
    std::string reply;
    SScpiErrorEntry entry;
    m_Queue.Pop(entry);
    reply = bCodesOnly ? std::to_string(entry.m_iCode) : entry.ResponseForm();
    // The queue may grow while it is drained: take only what it held now.
    for (uint64_t left = bAll && entry.m_iCode != 0 ? m_Queue.Count() : 0; left != 0; --left) {
        m_Queue.Pop(entry);
        // Another reader may have emptied the queue since the count was taken; code 0 is never
        // stored by Add, so it marks the end.
        if (entry.m_iCode == 0) {
            break;
        }
        reply += ',';
        reply += bCodesOnly ? std::to_string(entry.m_iCode) : entry.ResponseForm();
    }
    if (m_pOutput == nullptr) {
        return QvScpiInput_Closed;
    }
    uint64_t written = 0;
    return m_pOutput->WriteUnit(reply.size(), reply.data(), &written);
}

void CScpiErrorManagement::GetQueueSizes(uint64_t* pQueueSize, uint64_t* pInfoLength)
{
    if (pQueueSize != nullptr) {
        *pQueueSize = m_Queue.GetQueueSize();
    }
    if (pInfoLength != nullptr) {
        *pInfoLength = m_Queue.GetDevDepInfoSize();
    }
}

void CScpiErrorManagement::SetQueueSizes(uint64_t queueSize, uint64_t infoLength)
{
    // Values below the minimum are raised by the queue. A smaller size does not drop entries here;
    // the next add does.
    m_Queue.SetQueueSize(queueSize);
    m_Queue.SetDevDepInfoSize(infoLength);
}

bool CScpiErrorManagement::IsLockWaitAllowed()
{
    // Waiting is refused only while the switch is off and a locked error is still queued, so
    // reading or clearing that error allows it again. With the switch on, the queue is not
    // searched and its lock not taken.
    return m_bLockWaitAllowed.load() || !m_Queue.HasInstrumentLockedError();
}

void CScpiErrorManagement::SetLockWaitAllowed(bool bAllowed)
{
    m_bLockWaitAllowed.store(bAllowed);
}

}  // namespace QvOrvane
