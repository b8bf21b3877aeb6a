/*
 * Keeps SCPI errors in order and mirrors them into the status registers. Add filters an error,
 * sets its event status bit, stores it within the size limit and then informs the trace and the
 * observers; Pop and Clear take entries out and drop the status byte bit once nothing is left. The
 * entries, both limits and the status updates are covered by one lock, which keeps the status byte
 * bit in step with the queue.
 */
#include "QvScpiErrorQueue.h"

#include <vector>

#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiErrorDetail.h"
#include "QvScpiErrorManagementContext.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiStatusManagement.h"
#include "QvStatusByteBits.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr const char* kInstrumentLocked = "Instrument locked";

std::string TraceLine(const char* prefix, int16_t code, const std::string& text, const std::string& info)
{
    std::string line(prefix);
    line += std::to_string(code);
    line += ',';
    line += text;
    if (!info.empty()) {
        line += ',';
        line += info;
    }
    return line;
}

}  // namespace

// Builds the quoted reply form, with a semicolon between text and info: -113, "Undefined header"
// and "FOO" give -113,"Undefined header;FOO". Without info the semicolon is left out.
std::string SScpiErrorEntry::ResponseForm() const
{
    std::string form = std::to_string(m_iCode);
    form += ",\"";
    form += m_sText;
    if (!m_sInfo.empty()) {
        form += ';';
        form += m_sInfo;
    }
    form += '"';
    return form;
}

CScpiErrorQueue::CScpiErrorQueue(IErrorManagementContext* pOwner, uint64_t queueSize, uint64_t infoLength)
    : m_pOwner(pOwner), m_iScpiQueueSize(queueSize), m_iDevDepInfoSize(infoLength)
{
    // Size and info length are raised to their minimum, here and in the setters, so the overflow
    // arithmetic in Add can rely on the lower bound.
    if (m_iScpiQueueSize < s_iMinSize) {
        QV_REPORT_ERROR("m_iScpiQueueSize >= s_iMinSize", "QvOrvane::CScpiErrorQueue::CScpiErrorQueue", nullptr,
                        "Error queue size below its minimum.", 1);
        m_iScpiQueueSize = s_iMinSize;
    }
    if (m_iDevDepInfoSize < s_iMinLength) {
        QV_REPORT_ERROR("m_iDevDepInfoSize >= s_iMinLength", "QvOrvane::CScpiErrorQueue::CScpiErrorQueue", nullptr,
                        "Device dependent info size below its minimum.", 1);
        m_iDevDepInfoSize = s_iMinLength;
    }
}

// Maps a code to its bit number in the event status register. The tests run downwards, so each one
// needs only the lower bound of its class: -113 gives 5, -222 gives 4, -350 gives 3 and -410 gives
// 2. Positive codes share bit 3 with the -300 class, and anything below -899 falls back to 5. Code
// 0 does not get here from Add.
uint32_t CScpiErrorQueue::EventStatusBit(int16_t code)
{
    if (code >= 1) {
        return 3;
    }
    if (code >= -199) {
        return 5;
    }
    if (code >= -299) {
        return 4;
    }
    if (code >= -399) {
        return 3;
    }
    if (code >= -499) {
        return 2;
    }
    if (code >= -599) {
        return 7;
    }
    if (code >= -699) {
        return 6;
    }
    if (code >= -799) {
        return 1;
    }
    if (code >= -899) {
        return 0;
    }
    return 5;
}

std::string CScpiErrorQueue::TrimmedInfo(const char* pInfo)
{
    std::string info(pInfo != nullptr ? pInfo : "");
    // Only control characters go: bytes from 0x80 on belong to UTF-8 characters.
    while (!info.empty()) {
        // The cast matters where char is signed: a UTF-8 byte would be negative there and be taken
        // for a control character. Spaces stay, so "abc \r\n" becomes "abc ".
        const unsigned char last = static_cast<unsigned char>(info.back());
        if (last >= 0x20 && last != 0x7F) {
            break;
        }
        info.pop_back();
    }
    return info;
}

std::string CScpiErrorQueue::StoredInfo(const std::string& trimmed, uint64_t maxLength)
{
    // One line: SYSTem:ERRor? answers each entry on a line of its own.
    return MakeErrorDetail(trimmed, maxLength, true, false, true);
}

void CScpiErrorQueue::UpdateStatusByteBit(bool bSet)
{
    if (m_pStatus == nullptr || m_pOwner == nullptr) {
        return;
    }
    // In SCPI language the bit is fixed; otherwise the manager chooses it.
    const uint32_t bit = m_pOwner->IsScpi() ? StatusByte::kErrorQueueBit : m_pOwner->GetErrorQueueStbBit();
    // A number above 7 lies outside the status byte, and the request-service bit is not the
    // queue's to set, so both leave the byte alone.
    if (bit > 7 || bit == StatusByte::kRequestServiceBit) {
        return;
    }
    m_pStatus->SetConditionBit("STB", bit, bSet);
}

// With bNotify false the filter and the ErrorAdded notice are skipped, but the entry, the status
// bits and the trace are handled as usual.
void CScpiErrorQueue::Add(IQVScpiChannel* pClient, int16_t code, const char* pText, const char* pInfo, bool bNotify,
                          const QvUuid& identifier, const char* pExtra, bool bKeepCodeOnOverflow, bool bAppendAtBack)
{
    if (code == 0) {
        return;
    }
    const std::string text(pText != nullptr ? pText : "");
    const std::string rawInfo(pInfo != nullptr ? pInfo : "");
    const std::string extra(pExtra != nullptr ? pExtra : "");
    // Asked before the lock is taken. A dropped error leaves no entry and no status bit, only a
    // trace line.
    if (bNotify && m_pOwner != nullptr && m_pOwner->FilterError(code, text, rawInfo, !bAppendAtBack, pClient)) {
        if (CPerformanceDiagnose::IsTraceEnabled()) {
            RemoteTrace(TraceLine("ScpiError (filtered): ", code, text, rawInfo).c_str());
        }
        return;
    }

    CCritSectionLocker locker(&m_lock);
    if (m_pStatus != nullptr) {
        // Set from the code passed in, before the overflow handling, so an error that finds no
        // room still shows its own class.
        m_pStatus->SetConditionBit("ESR", EventStatusBit(code), true);
    }
    SScpiErrorEntry entry;
    entry.m_iCode = code;
    entry.m_sText = text;
    entry.m_Identifier = identifier;
    entry.m_sExtra = extra;
    const std::string trimmed = TrimmedInfo(pInfo);
    entry.m_sInfo = StoredInfo(trimmed, m_iDevDepInfoSize);
    if (m_aEntries.size() >= m_iScpiQueueSize) {
        uint64_t removed = 0;
        // Makes room for one entry by dropping the newest. With a limit of 10 and 10 entries it
        // removes one; if the limit was lowered from 20 to 10 with 20 entries queued, it removes
        // 11 and leaves 9.
        while (m_aEntries.size() > m_iScpiQueueSize - 1) {
            m_aEntries.pop_back();
            ++removed;
        }
        if (m_pOwner != nullptr) {
            m_pOwner->ErrorsRemoved(true, removed, m_aEntries.size());
        }
        // The overflow entry replaces the new error along with its info, identifier and extra
        // text. A further error on the full queue removes this entry and adds it anew, so
        // overflows in a row leave a single -350.
        if (!bKeepCodeOnOverflow) {
            entry = SScpiErrorEntry();
            entry.m_iCode = -350;
            entry.m_sText = "Queue overflow";
        }
    }
    if (!bAppendAtBack) {
        m_aEntries.push_front(entry);
    } else {
        // Only the newest entry is compared, by code, text and stored info, so A, A, B, A is kept
        // as A, B, A.
        const bool suppress = m_pOwner != nullptr && m_pOwner->GetSuppressRepeatedErrors() && !m_aEntries.empty() &&
                              m_aEntries.back().m_iCode == entry.m_iCode &&
                              m_aEntries.back().m_sText == entry.m_sText && m_aEntries.back().m_sInfo == entry.m_sInfo;
        if (suppress) {
            // Observers still hear of a repeated error. The status byte bit needs no update, as
            // the equal entry is still queued.
            if (bNotify) {
                m_pOwner->ErrorAdded(entry.m_iCode, entry.m_sText, trimmed, false);
            }
            return;
        }
        m_aEntries.push_back(entry);
    }
    if (CPerformanceDiagnose::IsTraceEnabled()) {
        RemoteTrace(TraceLine("ScpiError: ", entry.m_iCode, entry.m_sText, entry.m_sInfo).c_str());
    }
    if (m_pOwner != nullptr && IsScpiTraceOn_Error()) {
        m_pOwner->TraceError(entry.m_iCode, entry.m_sText, entry.m_sInfo, code == -350, pClient);
    }
    UpdateStatusByteBit(true);
    if (bNotify && m_pOwner != nullptr) {
        // Observers get the trimmed info at full length, while the queue holds the form limited by
        // m_iDevDepInfoSize.
        m_pOwner->ErrorAdded(entry.m_iCode, entry.m_sText, trimmed, !bAppendAtBack);
    }
}

void CScpiErrorQueue::Pop(SScpiErrorEntry& entry)
{
    CCritSectionLocker locker(&m_lock);
    // Reading an empty queue is not a failure: the caller gets a "No error" entry, with no status
    // change and no notice.
    if (m_aEntries.empty()) {
        entry = SScpiErrorEntry();
        entry.m_sText = "No error";
        return;
    }
    entry = m_aEntries.front();
    m_aEntries.pop_front();
    // The bit falls only with the last entry; while others remain it stays set.
    if (m_aEntries.empty()) {
        UpdateStatusByteBit(false);
    }
    if (m_pOwner != nullptr) {
        m_pOwner->ErrorsRemoved(false, 1, m_aEntries.size());
    }
}

void CScpiErrorQueue::Clear()
{
    CCritSectionLocker locker(&m_lock);
    const uint64_t removed = m_aEntries.size();
    m_aEntries.clear();
    // Cleared even if the queue was empty already, whereas observers are told only when something
    // was removed.
    UpdateStatusByteBit(false);
    if (removed != 0 && m_pOwner != nullptr) {
        m_pOwner->ErrorsRemoved(false, removed, 0);
    }
}

uint64_t CScpiErrorQueue::Count()
{
    CCritSectionLocker locker(&m_lock);
    return m_aEntries.size();
}

// Returns a copy, oldest position first, so the caller can walk it without the lock.
std::vector<SScpiErrorEntry> CScpiErrorQueue::GetEntries()
{
    CCritSectionLocker locker(&m_lock);
    return {m_aEntries.begin(), m_aEntries.end()};
}

void CScpiErrorQueue::SetQueueSize(uint64_t size)
{
    if (size < s_iMinSize) {
        QV_REPORT_ERROR("iScpiQueueSize >= s_iMinSize", "QvOrvane::CScpiErrorQueue::SetQueueSize", nullptr,
                        "Error queue size below its minimum.", 1);
        size = s_iMinSize;
    }
    CCritSectionLocker locker(&m_lock);
    // Entries beyond a smaller limit stay until the next Add trims them or they are read.
    m_iScpiQueueSize = size;
}

uint64_t CScpiErrorQueue::GetQueueSize()
{
    CCritSectionLocker locker(&m_lock);
    return m_iScpiQueueSize;
}

void CScpiErrorQueue::SetDevDepInfoSize(uint64_t length)
{
    if (length < s_iMinLength) {
        QV_REPORT_ERROR("iDevDepInfoSize >= s_iMinLength", "QvOrvane::CScpiErrorQueue::SetDevDepInfoSize", nullptr,
                        "Device dependent info size below its minimum.", 1);
        length = s_iMinLength;
    }
    CCritSectionLocker locker(&m_lock);
    // Applies to errors added from now on; stored info is not shortened again.
    m_iDevDepInfoSize = length;
}

uint64_t CScpiErrorQueue::GetDevDepInfoSize()
{
    CCritSectionLocker locker(&m_lock);
    return m_iDevDepInfoSize;
}

bool CScpiErrorQueue::HasInstrumentLockedError()
{
    CCritSectionLocker locker(&m_lock);
    for (const SScpiErrorEntry& entry : m_aEntries) {
        // The code alone is not enough, since unknown codes are also queued as -200; the stored
        // info must match the whole phrase exactly.
        if (entry.m_iCode == -200 && entry.m_sInfo == kInstrumentLocked) {
            return true;
        }
    }
    return false;
}

}  // namespace QvOrvane
