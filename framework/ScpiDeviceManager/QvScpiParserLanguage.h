#pragma once
// CScpiParserLanguage: the process-wide parser-language settings (language
// name, separate replies, query-interrupted detection, HP-parser options, the
// character set, the mode flags word). Getters answer the stored value;
// setters store it, and where a setting reaches the SCPI managers or the
// channels the device manager is told through the two hooks below.
//
// Thread-safe. m_Lock serialises SetLanguage, SetQueryInterruptedMode,
// SetCharacterSet, SetChannelOptionFlag and SetChannelOptionText together with
// their hooks; the hooks run with it held, so the manager list's and the
// connections list's locks come after it. m_ValueLock (a leaf lock, held only
// to copy values in or out) guards every other stored value, so readers never
// wait for a hook. Order: m_Lock, then m_ValueLock. The flags the parsers read
// at the start of every program message (relaxed syntax, trailing white
// space, block streaming, abbreviation, the mode flags) are atomic words of
// their own, and the values the manager reads for every request (the
// language kind and handler, separate replies, query-interrupted detection,
// the error-queue bit, the status options) are published into atomic copies
// whenever the locked values change: reading them takes no lock.
//
// The IQVInterfaceBase slots belong to the object that embeds this part.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "QvCritSection.h"
#include "QvFrameworkStatics.h"
#include "QvMutex.h"
#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvStatusByteBits.h"

namespace QvOrvane {

class CScpiParserLanguage : public IQVScpiParserLanguage, public CObjectDataReference {
public:
    CScpiParserLanguage();
    ~CScpiParserLanguage() override;
    CScpiParserLanguage(const CScpiParserLanguage&) = delete;
    CScpiParserLanguage& operator=(const CScpiParserLanguage&) = delete;

    // Mode 2 ("eQIDisabledHp") with separate replies on is a fatal report; the
    // values stay as stored before the check and the hooks are not called.
    bool SetLanguage(const char* csName, bool bSeparateReplies, bool bChannelOptionEnable, uint16_t channelOptionValue,
                     uint32_t errorQueueStbBit, uint64_t hpBlockLength, IQVScpiLanguageHandler* pHandler) override;
    bool IsScpi() override;
    Text GetLanguage() override;
    bool GetSeparateReplies() override;
    bool GetChannelOptionEnable() override;
    uint16_t GetChannelOptionValue() override;
    uint32_t GetErrorQueueStbBit() override;
    uint64_t GetHpBlockLength() override;
    IQVScpiLanguageHandler* GetLanguageHandler() override;
    void SetUseDefaultSuffix(bool bOn) override;
    bool GetUseDefaultSuffix() override;
    void SetDefaultSuffix(uint32_t value) override;
    uint32_t GetDefaultSuffix() override;
    void SetBlockLengthHighFirst(bool bOn) override;
    bool GetBlockLengthHighFirst() override;
    void SetClearStbOnChange(bool bOn) override;
    bool GetClearStbOnChange() override;
    void SetParameterContinuation(bool bOn) override;
    bool GetParameterContinuation() override;
    void SetParameterContinuationWait(uint32_t milliseconds) override;
    uint32_t GetParameterContinuationWait() override;
    void SetHpCommandContinuation(bool bOn) override;
    bool GetHpCommandContinuation() override;
    // Recomputes the query-interrupted detection.
    void SetHpTerminators(const char* csText) override;
    Text GetHpTerminators() override;
    void SetCharacterSet(const char* csText) override;
    Text GetCharacterSet() override;
    void SetHpReadWaits(uint32_t headerWait, uint32_t parameterWait) override;
    void GetHpReadWaits(uint32_t* pHeaderWait, uint32_t* pParameterWait) override;
    void SetRelaxedSyntax(bool bOn) override;
    bool GetRelaxedSyntax() override;
    void SetConsumeTrailingWhiteSpace(bool bOn) override;
    bool GetConsumeTrailingWhiteSpace() override;
    void SetStreamBlockData(bool bOn) override;
    bool GetStreamBlockData() override;
    void SetAbbreviation(bool bOn) override;
    bool GetAbbreviation() override;
    // Recomputes the query-interrupted detection, then broadcasts.
    void SetQueryInterruptedMode(uint32_t mode) override;
    uint32_t GetQueryInterruptedMode() override;
    void SetOptionL(bool bOn) override;
    bool GetOptionL() override;
    void SetClsClearsPendingOps(bool bOn) override;
    bool GetClsClearsPendingOps() override;
    void SetChannelOptionFlag(uint8_t value) override;
    uint8_t GetChannelOptionFlag() override;
    void SetChannelOptionText(const char* csText) override;
    Text GetChannelOptionText() override;
    void SetModeFlags(uint32_t mask, bool bSet) override;
    bool IsModeSet(uint32_t mask) override;

    // Whether the output buffer discards an unread reply with -410 when a new
    // program message arrives.
    bool IsQueryInterruptedDetectionActive();

protected:
    // A new language: every SCPI manager rebuilds its parser selection.
    virtual void OnApplyParserLanguageToAllManagers() {}
    // The channel settings of every connection are sent again.
    virtual void OnBroadcastChannelSettings() {}

private:
    struct SValues {
        std::string m_sLanguage{GetScpiLanguageText()};
        bool m_bSeparateReplies = false;
        bool m_bChannelOptionEnable = false;
        uint16_t m_nChannelOptionValue = 64;
        uint32_t m_nErrorQueueStbBit = StatusByte::kErrorQueueBit;
        uint64_t m_nHpBlockLength = 0;
        IQVScpiLanguageHandler* m_pLanguageHandler = nullptr;
        bool m_bUseDefaultSuffix = false;     // option a
        uint32_t m_nDefaultSuffix = 1;        // option b
        bool m_bBlockLengthHighFirst = true;  // option c
        bool m_bClearStbOnChange = true;
        bool m_bParameterContinuation = false;  // option e
        uint8_t m_nChannelOptionFlag = 0;
        uint32_t m_nParameterContinuationWait = 500;  // option f
        bool m_bHpCommandContinuation = false;        // option g
        std::string m_sHpText;
        std::string m_sChannelOptionText;
        std::array<uint8_t, 256> m_aCharacterSet{};
        uint32_t m_nHeaderWait = 0;  // numeric pair
        uint32_t m_nParameterWait = 100;
        uint32_t m_nQueryInterruptedMode = QvQueryInterrupted_Default;
        bool m_bOptionL = false;
        bool m_bClsClearsPendingOps = false;
        bool m_bIsScpi = true;
        bool m_bQueryInterruptedDetection = true;  // derived
    };

    template <class T>
    T Read(T SValues::*member)
    {
        CMutexLock guard(m_ValueLock);
        return m_Values.*member;
    }
    template <class T, class U>
    void Store(T SValues::*member, U value)
    {
        CMutexLock guard(m_ValueLock);
        m_Values.*member = static_cast<T>(value);
        PublishLocked();
    }
    // Copies the values read for every request into m_Published.
    void PublishLocked() QV_REQUIRES(m_ValueLock);
    // Recomputes the derived detection flag; a mode-2 conflict is reported
    // after m_ValueLock is left (the report's handlers may read settings).
    void RecomputeQueryInterruptedDetection();

    CCritSection m_Lock;
    CMutex m_ValueLock;
    SValues m_Values QV_GUARDED_BY(m_ValueLock);
    // Written with m_ValueLock held, read without it.
    struct SPublished {
        std::atomic<bool> isScpi{true};
        std::atomic<bool> separateReplies{false};
        std::atomic<bool> queryInterruptedDetection{true};
        std::atomic<bool> clearStbOnChange{true};
        std::atomic<bool> clsClearsPendingOps{false};
        std::atomic<bool> optionL{false};
        std::atomic<uint32_t> errorQueueStbBit{StatusByte::kErrorQueueBit};
        std::atomic<IQVScpiLanguageHandler*> languageHandler{nullptr};
    };
    SPublished m_Published;
    std::atomic<bool> m_bRelaxedSyntax{false};              // option h
    std::atomic<bool> m_bConsumeTrailingWhiteSpace{false};  // option i
    std::atomic<bool> m_bStreamBlockData{false};            // option j
    std::atomic<bool> m_bAbbreviation{false};               // option k
    std::atomic<uint32_t> m_nModeFlags{0};
};

}  // namespace QvOrvane
