#include "QvScpiParserLanguage.h"

#include <cstring>

#include "QvFrameworkStatics.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

std::string TextOf(const char* csText)
{
    return csText != nullptr ? std::string(csText) : std::string();
}

}  // namespace

CScpiParserLanguage::CScpiParserLanguage() = default;

CScpiParserLanguage::~CScpiParserLanguage() = default;

bool CScpiParserLanguage::SetLanguage(const char* csName, bool bSeparateReplies, bool bChannelOptionEnable,
                                      uint16_t channelOptionValue, uint32_t errorQueueStbBit, uint64_t hpBlockLength,
                                      IQVScpiLanguageHandler* pHandler)
{
    CCritSectionLocker locker(&m_Lock);
    const std::string name = TextOf(csName);
    {
        CMutexLock guard(m_ValueLock);
        if (name == m_Values.m_sLanguage) {
            return true;
        }
        m_Values.m_sLanguage = name;
        m_Values.m_bIsScpi = name == GetScpiLanguageText();
        if (m_Values.m_bIsScpi) {
            m_Values.m_bSeparateReplies = false;
            m_Values.m_bChannelOptionEnable = false;
            m_Values.m_nChannelOptionValue = 64;
            m_Values.m_nErrorQueueStbBit = StatusByte::kErrorQueueBit;
            m_Values.m_nHpBlockLength = 0;
            m_Values.m_pLanguageHandler = nullptr;
        } else {
            m_Values.m_bSeparateReplies = bSeparateReplies;
            m_Values.m_bChannelOptionEnable = bChannelOptionEnable;
            m_Values.m_nChannelOptionValue = channelOptionValue;
            m_Values.m_nErrorQueueStbBit = errorQueueStbBit;
            m_Values.m_nHpBlockLength = hpBlockLength;
            m_Values.m_pLanguageHandler = pHandler;
        }
        PublishLocked();
    }
    RecomputeQueryInterruptedDetection();
    OnApplyParserLanguageToAllManagers();
    OnBroadcastChannelSettings();
    return true;
}

bool CScpiParserLanguage::IsScpi()
{
    return m_Published.isScpi.load(std::memory_order_acquire);
}
CScpiParserLanguage::Text CScpiParserLanguage::GetLanguage()
{
    return Read(&SValues::m_sLanguage);
}
bool CScpiParserLanguage::GetSeparateReplies()
{
    return m_Published.separateReplies.load(std::memory_order_acquire);
}
bool CScpiParserLanguage::GetChannelOptionEnable()
{
    return Read(&SValues::m_bChannelOptionEnable);
}
uint16_t CScpiParserLanguage::GetChannelOptionValue()
{
    return Read(&SValues::m_nChannelOptionValue);
}
uint32_t CScpiParserLanguage::GetErrorQueueStbBit()
{
    return m_Published.errorQueueStbBit.load(std::memory_order_acquire);
}
uint64_t CScpiParserLanguage::GetHpBlockLength()
{
    return Read(&SValues::m_nHpBlockLength);
}

IQVScpiLanguageHandler* CScpiParserLanguage::GetLanguageHandler()
{
    return m_Published.languageHandler.load(std::memory_order_acquire);
}

void CScpiParserLanguage::SetUseDefaultSuffix(bool bOn)
{
    Store(&SValues::m_bUseDefaultSuffix, bOn);
}
bool CScpiParserLanguage::GetUseDefaultSuffix()
{
    return Read(&SValues::m_bUseDefaultSuffix);
}
void CScpiParserLanguage::SetDefaultSuffix(uint32_t value)
{
    Store(&SValues::m_nDefaultSuffix, value);
}
uint32_t CScpiParserLanguage::GetDefaultSuffix()
{
    return Read(&SValues::m_nDefaultSuffix);
}
void CScpiParserLanguage::SetBlockLengthHighFirst(bool bOn)
{
    Store(&SValues::m_bBlockLengthHighFirst, bOn);
}
bool CScpiParserLanguage::GetBlockLengthHighFirst()
{
    return Read(&SValues::m_bBlockLengthHighFirst);
}
void CScpiParserLanguage::SetClearStbOnChange(bool bOn)
{
    Store(&SValues::m_bClearStbOnChange, bOn);
}
bool CScpiParserLanguage::GetClearStbOnChange()
{
    return m_Published.clearStbOnChange.load(std::memory_order_acquire);
}
void CScpiParserLanguage::SetParameterContinuation(bool bOn)
{
    Store(&SValues::m_bParameterContinuation, bOn);
}
bool CScpiParserLanguage::GetParameterContinuation()
{
    return Read(&SValues::m_bParameterContinuation);
}

void CScpiParserLanguage::SetParameterContinuationWait(uint32_t milliseconds)
{
    Store(&SValues::m_nParameterContinuationWait, milliseconds);
}

uint32_t CScpiParserLanguage::GetParameterContinuationWait()
{
    return Read(&SValues::m_nParameterContinuationWait);
}

void CScpiParserLanguage::SetHpCommandContinuation(bool bOn)
{
    Store(&SValues::m_bHpCommandContinuation, bOn);
}
bool CScpiParserLanguage::GetHpCommandContinuation()
{
    return Read(&SValues::m_bHpCommandContinuation);
}

void CScpiParserLanguage::SetHpTerminators(const char* csText)
{
    Store(&SValues::m_sHpText, TextOf(csText));
    RecomputeQueryInterruptedDetection();
}

CScpiParserLanguage::Text CScpiParserLanguage::GetHpTerminators()
{
    return Read(&SValues::m_sHpText);
}

void CScpiParserLanguage::SetCharacterSet(const char* csText)
{
    CCritSectionLocker locker(&m_Lock);
    std::array<uint8_t, 256> flags{};
    for (const char* p = csText; p != nullptr && *p != '\0'; ++p) {
        flags[static_cast<unsigned char>(*p)] = 1;
    }
    Store(&SValues::m_aCharacterSet, flags);
}

CScpiParserLanguage::Text CScpiParserLanguage::GetCharacterSet()
{
    const std::array<uint8_t, 256> flags = Read(&SValues::m_aCharacterSet);
    Text text;
    for (size_t code = 0; code < flags.size(); ++code) {
        if (flags[code] != 0) {
            text.push_back(static_cast<char>(code));
        }
    }
    return text;
}

void CScpiParserLanguage::SetHpReadWaits(uint32_t headerWait, uint32_t parameterWait)
{
    CMutexLock guard(m_ValueLock);
    m_Values.m_nHeaderWait = headerWait;
    m_Values.m_nParameterWait = parameterWait;
}

void CScpiParserLanguage::GetHpReadWaits(uint32_t* pHeaderWait, uint32_t* pParameterWait)
{
    CMutexLock guard(m_ValueLock);
    if (pHeaderWait != nullptr) {
        *pHeaderWait = m_Values.m_nHeaderWait;
    }
    if (pParameterWait != nullptr) {
        *pParameterWait = m_Values.m_nParameterWait;
    }
}

void CScpiParserLanguage::SetRelaxedSyntax(bool bOn)
{
    m_bRelaxedSyntax.store(bOn, std::memory_order_release);
}
bool CScpiParserLanguage::GetRelaxedSyntax()
{
    return m_bRelaxedSyntax.load(std::memory_order_acquire);
}

void CScpiParserLanguage::SetConsumeTrailingWhiteSpace(bool bOn)
{
    m_bConsumeTrailingWhiteSpace.store(bOn, std::memory_order_release);
}

bool CScpiParserLanguage::GetConsumeTrailingWhiteSpace()
{
    return m_bConsumeTrailingWhiteSpace.load(std::memory_order_acquire);
}
void CScpiParserLanguage::SetStreamBlockData(bool bOn)
{
    m_bStreamBlockData.store(bOn, std::memory_order_release);
}
bool CScpiParserLanguage::GetStreamBlockData()
{
    return m_bStreamBlockData.load(std::memory_order_acquire);
}
void CScpiParserLanguage::SetAbbreviation(bool bOn)
{
    m_bAbbreviation.store(bOn, std::memory_order_release);
}
bool CScpiParserLanguage::GetAbbreviation()
{
    return m_bAbbreviation.load(std::memory_order_acquire);
}

void CScpiParserLanguage::SetQueryInterruptedMode(uint32_t mode)
{
    CCritSectionLocker locker(&m_Lock);
    Store(&SValues::m_nQueryInterruptedMode, mode);
    RecomputeQueryInterruptedDetection();
    OnBroadcastChannelSettings();
}

uint32_t CScpiParserLanguage::GetQueryInterruptedMode()
{
    return Read(&SValues::m_nQueryInterruptedMode);
}
void CScpiParserLanguage::SetOptionL(bool bOn)
{
    Store(&SValues::m_bOptionL, bOn);
}
bool CScpiParserLanguage::GetOptionL()
{
    return m_Published.optionL.load(std::memory_order_acquire);
}
void CScpiParserLanguage::SetClsClearsPendingOps(bool bOn)
{
    Store(&SValues::m_bClsClearsPendingOps, bOn);
}
bool CScpiParserLanguage::GetClsClearsPendingOps()
{
    return m_Published.clsClearsPendingOps.load(std::memory_order_acquire);
}

void CScpiParserLanguage::SetChannelOptionFlag(uint8_t value)
{
    CCritSectionLocker locker(&m_Lock);
    Store(&SValues::m_nChannelOptionFlag, value);
    OnBroadcastChannelSettings();
}

uint8_t CScpiParserLanguage::GetChannelOptionFlag()
{
    return Read(&SValues::m_nChannelOptionFlag);
}

void CScpiParserLanguage::SetChannelOptionText(const char* csText)
{
    CCritSectionLocker locker(&m_Lock);
    Store(&SValues::m_sChannelOptionText, TextOf(csText));
    OnBroadcastChannelSettings();
}

CScpiParserLanguage::Text CScpiParserLanguage::GetChannelOptionText()
{
    return Read(&SValues::m_sChannelOptionText);
}

void CScpiParserLanguage::SetModeFlags(uint32_t mask, bool bSet)
{
    if (bSet) {
        m_nModeFlags.fetch_or(mask, std::memory_order_acq_rel);
    } else {
        m_nModeFlags.fetch_and(~mask, std::memory_order_acq_rel);
    }
}

bool CScpiParserLanguage::IsModeSet(uint32_t mask)
{
    return (m_nModeFlags.load(std::memory_order_acquire) & mask) != 0;
}

bool CScpiParserLanguage::IsQueryInterruptedDetectionActive()
{
    return m_Published.queryInterruptedDetection.load(std::memory_order_acquire);
}

void CScpiParserLanguage::PublishLocked()
{
    const SValues& v = m_Values;
    m_Published.isScpi.store(v.m_bIsScpi, std::memory_order_release);
    m_Published.separateReplies.store(v.m_bSeparateReplies, std::memory_order_release);
    m_Published.queryInterruptedDetection.store(v.m_bQueryInterruptedDetection, std::memory_order_release);
    m_Published.clearStbOnChange.store(v.m_bClearStbOnChange, std::memory_order_release);
    m_Published.clsClearsPendingOps.store(v.m_bClsClearsPendingOps, std::memory_order_release);
    m_Published.optionL.store(v.m_bOptionL, std::memory_order_release);
    m_Published.errorQueueStbBit.store(v.m_nErrorQueueStbBit, std::memory_order_release);
    m_Published.languageHandler.store(v.m_bIsScpi ? nullptr : v.m_pLanguageHandler, std::memory_order_release);
}

void CScpiParserLanguage::RecomputeQueryInterruptedDetection()
{
    bool conflict = false;
    {
        CMutexLock guard(m_ValueLock);
        SValues& v = m_Values;
        switch (v.m_nQueryInterruptedMode) {
        case QvQueryInterrupted_Never: v.m_bQueryInterruptedDetection = false; break;
        case QvQueryInterrupted_DisabledHp:
            conflict = v.m_bSeparateReplies;
            if (!conflict) {
                v.m_bQueryInterruptedDetection = !v.m_bIsScpi;
            }
            break;
        default: v.m_bQueryInterruptedDetection = v.m_bIsScpi || (!v.m_bSeparateReplies && v.m_sHpText.empty()); break;
        }
        PublishLocked();
    }
    if (conflict) {
        QV_SYSTEM_ERROR("!GetSeparateReplies()", this,
                        "Query interrupted detection mode \"eQIDisabledHp\" cannot be used with "
                        "\"SeparateReplies\" set to true.",
                        -1);
    }
}

}  // namespace QvOrvane
