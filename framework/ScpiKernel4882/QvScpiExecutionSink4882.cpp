/*
 * Runs the commands of the IEEE 488.2 kernel. Execute wraps a parsed command in a data object,
 * finds its handler by number in a constant table and lets the data object complete the result.
 * The general command templates do the common work; identification, reset, preset and help are
 * shaped here. The identification text, its template flag and a cached answer are shared between
 * threads, with changes made under one lock. A single switch decides whether the extended reset
 * and preset commands work, and the help listings follow it, so they show only what can be
 * executed.
 */
#include "QvScpiExecutionSink4882.h"

#include <algorithm>
#include <array>
#include <utility>

#include "QvEmbeddedShell.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiKernel4882Tree.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

using Data = CCommandExecutionData;
using Sink = CScpiExecutionSink4882;
using T = CScpiCommandTemplates;

// The operation and the questionable registers share the same handlers; the table passes the
// register and its lowest bit as arguments.
constexpr const char* kOper = T::kOperationRegister;
constexpr const char* kQues = T::kQuestionableRegister;
constexpr int32_t kOperLow = T::kLowestOperationBit;
constexpr int32_t kQuesLow = T::kLowestQuestionableBit;

// Raises a system error when no SCPI manager belongs to the command, since errors and replies
// would have nowhere to go.
void RequireManager(Data& data)
{
    if (data.GetErrorManagement() == nullptr) {
        QV_SYSTEM_ERROR("CurrentCommand.m_pScpiManager != NULL", nullptr, "Missing scpi interfaces", -3);
    }
}

// For handlers whose work reports no result of its own: an error noted in the data along the way
// becomes ErrorRecorded, and without one the command counts as done.
int32_t PendingError(const Data& data)
{
    return data.GetScpiError() != 0 ? Data::ErrorRecorded : Data::Done;
}

// Three commas mean four fields, as in "Maker,@DeviceName,0,0".
size_t CountCommas(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), ','));
}

// The table of N handlers from N rows (command number, handler) in any order.
// Used in a constant initialisation, a number out of range or given twice
// fails the build, and so does a row too few or too many (the array sizes
// differ).
template <class Handler, size_t N>
constexpr std::array<Handler, N> IndexByCommand(const std::pair<uint32_t, Handler> (&rows)[N])
{
    // All entries start as null, which marks a command number that has had no row yet.
    std::array<Handler, N> table{};
    for (const auto& [command, handler] : rows) {
        // N rows without a repeated or too large number must fill all N entries, so no separate
        // search for gaps is needed. With N = 3, the rows 2, 0, 1 pass, while 2, 0, 2 stop at the
        // third row.
        if (command >= N || table[command] != nullptr) {
            // A throw cannot be part of a constant expression, so reaching it during constant
            // initialization is a compile error and not an exception at run time.
            throw "each command number needs exactly one row";
        }
        table[command] = handler;
    }
    return table;
}

}  // namespace

// Handler of each command number: the template and its extra arguments.
constinit const std::array<Sink::Handler, Sink::kCommandCount> Sink::s_aHandlers = IndexByCommand<Sink::Handler>({
    {Command4882_DiagnosticLockState, [](Sink& s, Data& d) { return s.DiagnosticLockState(d); }},
    {Command4882_DiagnosticLockReset, [](Sink& s, Data& d) { return s.DiagnosticLockReset(d); }},
    {Command4882_MacroCatalog, [](Sink& s, Data& d) { return s.MacroCatalogQuery(d); }},
    {Command4882_RemoveMacro, [](Sink& s, Data& d) { return s.RemoveMacro(d); }},
    {Command4882_PurgeMacros, [](Sink& s, Data& d) { return s.PurgeMacros(d); }},
    {Command4882_MacroContents, [](Sink& s, Data& d) { return s.MacroContentsQuery(d); }},
    {Command4882_EnableMacros, [](Sink& s, Data& d) { return s.EnableMacros(d); }},
    {Command4882_DefineMacro, [](Sink& s, Data& d) { return s.DefineMacro(d); }},
    {Command4882_ClearStatus, [](Sink& s, Data& d) { return s.ClearStatus(d); }},
    {Command4882_EventStatusEnable, [](Sink& s, Data& d) { return s.EventStatusEnable(d); }},
    {Command4882_EventStatusRegister, [](Sink& s, Data& d) { return s.EventStatusRegisterQuery(d); }},
    {Command4882_Identification, [](Sink& s, Data& d) { return d.IsQuery() ? s.IdentificationQuery(d) : Data::Done; }},
    {Command4882_IndividualStatus, [](Sink& s, Data& d) { return s.IndividualStatusQuery(d); }},
    {Command4882_OperationComplete, [](Sink& s, Data& d) { return s.OperationComplete(d); }},
    {Command4882_Options, [](Sink& s, Data& d) { return s.OptionsQuery(d); }},
    {Command4882_ParallelPollEnable, [](Sink& s, Data& d) { return s.ParallelPollEnable(d); }},
    {Command4882_PowerOnStatusClear, [](Sink& s, Data& d) { return s.PowerOnStatusClear(d); }},
    {Command4882_Reset, [](Sink& s, Data& d) { return d.IsQuery() ? Data::Done : s.ResetCommand(d); }},
    {Command4882_ServiceRequestEnable, [](Sink& s, Data& d) { return s.ServiceRequestEnable(d); }},
    {Command4882_StatusByte, [](Sink& s, Data& d) { return s.StatusByteQuery(d); }},
    {Command4882_Trigger, [](Sink& s, Data& d) { return d.IsQuery() ? Data::Done : s.Trigger(d); }},
    {Command4882_SelfTest, [](Sink& s, Data& d) { return s.SelfTestQuery(d); }},
    {Command4882_WaitToContinue, [](Sink& s, Data& d) { return d.IsQuery() ? Data::Done : s.WaitToContinue(d); }},
    {Command4882_DeviceSelect, [](Sink& s, Data& d) { return s.DeviceSelect(d); }},
    {Command4882_ServiceRequestWait, [](Sink& s, Data& d) { return s.ServiceRequestWait(d); }},
    {Command4882_GlobalOperationComplete,
     [](Sink& s, Data& d) { return d.IsQuery() ? s.GlobalOperationComplete(d) : Data::Done; }},
    {Command4882_GlobalWait, [](Sink& s, Data& d) { return d.IsQuery() ? Data::Done : s.GlobalWait(d); }},
    {Command4882_GlobalClearStatus, [](Sink& s, Data& d) { return d.IsQuery() ? Data::Done : s.GlobalClearStatus(d); }},
    {Command4882_ExpressionEventStatusEnable, [](Sink& s, Data& d) { return s.ExpressionEventStatusEnable(d); }},
    {Command4882_ExpressionEventStatusRegister, [](Sink& s, Data& d) { return s.ExpressionEventStatusRegister(d); }},
    {Command4882_ExpressionStatusByte, [](Sink& s, Data& d) { return s.ExpressionStatusByte(d); }},
    {Command4882_ExpressionParallelPollEnable, [](Sink& s, Data& d) { return s.ExpressionParallelPollEnable(d); }},
    {Command4882_ExpressionServiceRequestEnable, [](Sink& s, Data& d) { return s.ExpressionServiceRequestEnable(d); }},
    {Command4882_TimeZoneRuleCatalog, [](Sink& s, Data& d) { return s.TimeZoneRuleCatalog(d); }},
    {Command4882_TimeZoneRule, [](Sink& s, Data& d) { return s.TimeZoneRule(d); }},
    {Command4882_DaylightSavingMode, [](Sink& s, Data& d) { return s.DaylightSavingMode(d); }},
    {Command4882_SystemDid, [](Sink& s, Data& d) { return s.SystemDidQuery(d); }},
    {Command4882_SystemDeviceId, [](Sink& s, Data& d) { return s.SystemDeviceIdQuery(d); }},
    {Command4882_SystemDate, [](Sink& s, Data& d) { return s.SystemDate(d, false); }},
    {Command4882_SystemDateLocal, [](Sink& s, Data& d) { return s.SystemDate(d, true); }},
    {Command4882_SystemDateUtc, [](Sink& s, Data& d) { return s.SystemDate(d, false); }},
    {Command4882_DisplayUpdate, [](Sink& s, Data& d) { return s.DisplayUpdate(d); }},
    {Command4882_KeyLock, [](Sink& s, Data& d) { return s.KeyLock(d); }},
    {Command4882_LockName, [](Sink& s, Data& d) { return s.LockName(d); }},
    {Command4882_LockNameDetailed, [](Sink& s, Data& d) { return s.LockNameDetailed(d); }},
    {Command4882_LockOwner, [](Sink& s, Data& d) { return s.LockOwner(d); }},
    {Command4882_LockOwnerDetailed, [](Sink& s, Data& d) { return s.LockOwnerDetailed(d); }},
    {Command4882_LockRelease, [](Sink& s, Data& d) { return s.LockRelease(d); }},
    {Command4882_LockReleaseAll, [](Sink& s, Data& d) { return s.LockReleaseAll(d); }},
    {Command4882_LockRequestExclusive, [](Sink& s, Data& d) { return s.LockRequestExclusive(d); }},
    {Command4882_LockRequestShared, [](Sink& s, Data& d) { return s.LockRequestShared(d); }},
    {Command4882_LockSharedString, [](Sink& s, Data& d) { return s.LockSharedString(d); }},
    {Command4882_LockTimeout, [](Sink& s, Data& d) { return s.LockTimeout(d); }},
    {Command4882_SystemPreset, [](Sink& s, Data& d) { return s.SystemPreset(d); }},
    {Command4882_SystemPresetAll, [](Sink& s, Data& d) { return s.SystemPresetAll(d); }},
    {Command4882_SystemPresetBase, [](Sink& s, Data& d) { return s.SystemPresetBase(d); }},
    {Command4882_SystemReset, [](Sink& s, Data& d) { return s.SystemReset(d); }},
    {Command4882_SystemResetAll, [](Sink& s, Data& d) { return s.SystemResetAll(d); }},
    {Command4882_SystemResetBase, [](Sink& s, Data& d) { return s.SystemResetBase(d); }},
    {Command4882_SystemTime, [](Sink& s, Data& d) { return s.SystemTime(d, false); }},
    {Command4882_SystemTimeLocal, [](Sink& s, Data& d) { return s.SystemTime(d, true); }},
    {Command4882_SystemTimeUtc, [](Sink& s, Data& d) { return s.SystemTime(d, false); }},
    {Command4882_SystemTimeZone, [](Sink& s, Data& d) { return s.SystemTimeZone(d); }},
    {Command4882_HrTimerAbsolute, [](Sink& s, Data& d) { return s.HrTimerAbsolute(d); }},
    {Command4882_HrTimerAbsoluteSet, [](Sink& s, Data& d) { return s.HrTimerAbsoluteSet(d); }},
    {Command4882_HrTimerAbsoluteClear, [](Sink& s, Data& d) { return s.HrTimerAbsoluteClear(d); }},
    {Command4882_HrTimerRelative, [](Sink& s, Data& d) { return s.HrTimerRelative(d); }},
    {Command4882_SystemVersion, [](Sink& s, Data& d) { return s.SystemVersionQuery(d); }},
    {Command4882_ErrorAll, [](Sink& s, Data& d) { return s.ErrorQuery(d, false, true); }},
    {Command4882_ErrorCodeAll, [](Sink& s, Data& d) { return s.ErrorQuery(d, true, true); }},
    {Command4882_ErrorCodeNext, [](Sink& s, Data& d) { return s.ErrorQuery(d, true, false); }},
    {Command4882_ErrorCount, [](Sink& s, Data& d) { return s.ErrorCountQuery(d); }},
    {Command4882_ErrorNext, [](Sink& s, Data& d) { return s.ErrorQuery(d, false, false); }},
    {Command4882_HelpHeaders, [](Sink& s, Data& d) { return d.IsQuery() ? s.HelpHeaders(d) : Data::Done; }},
    {Command4882_HelpSyntax, [](Sink& s, Data& d) { return s.HelpSyntax(d); }},
    {Command4882_HelpSyntaxAll, [](Sink& s, Data& d) { return s.HelpSyntaxAll(d); }},
    {Command4882_StatusPreset, [](Sink& s, Data& d) { return d.IsQuery() ? Data::Done : s.StatusPreset(d); }},
    {Command4882_StatusQueueNext, [](Sink& s, Data& d) { return s.ErrorQuery(d, false, false); }},
    {Command4882_OperationBitCondition, [](Sink& s, Data& d) { return s.StatusBitCondition(d, kOper, kOperLow); }},
    {Command4882_OperationBitEnable, [](Sink& s, Data& d) { return s.StatusBitEnable(d, kOper, kOperLow); }},
    {Command4882_OperationBitEvent, [](Sink& s, Data& d) { return s.StatusBitEvent(d, kOper, kOperLow); }},
    {Command4882_OperationBitNegativeTransition,
     [](Sink& s, Data& d) { return s.StatusBitNegativeTransition(d, kOper, kOperLow); }},
    {Command4882_OperationBitPositiveTransition,
     [](Sink& s, Data& d) { return s.StatusBitPositiveTransition(d, kOper, kOperLow); }},
    {Command4882_OperationEvent, [](Sink& s, Data& d) { return s.StatusRegisterEvent(d, kOper); }},
    {Command4882_OperationCondition, [](Sink& s, Data& d) { return s.StatusRegisterCondition(d, kOper); }},
    {Command4882_OperationEnable, [](Sink& s, Data& d) { return s.StatusRegisterEnable(d, kOper); }},
    {Command4882_OperationPositiveTransition,
     [](Sink& s, Data& d) { return s.StatusRegisterPositiveTransition(d, kOper); }},
    {Command4882_OperationNegativeTransition,
     [](Sink& s, Data& d) { return s.StatusRegisterNegativeTransition(d, kOper); }},
    {Command4882_QuestionableBitCondition, [](Sink& s, Data& d) { return s.StatusBitCondition(d, kQues, kQuesLow); }},
    {Command4882_QuestionableBitEnable, [](Sink& s, Data& d) { return s.StatusBitEnable(d, kQues, kQuesLow); }},
    {Command4882_QuestionableBitEvent, [](Sink& s, Data& d) { return s.StatusBitEvent(d, kQues, kQuesLow); }},
    {Command4882_QuestionableBitNegativeTransition,
     [](Sink& s, Data& d) { return s.StatusBitNegativeTransition(d, kQues, kQuesLow); }},
    {Command4882_QuestionableBitPositiveTransition,
     [](Sink& s, Data& d) { return s.StatusBitPositiveTransition(d, kQues, kQuesLow); }},
    {Command4882_QuestionableEvent, [](Sink& s, Data& d) { return s.StatusRegisterEvent(d, kQues); }},
    {Command4882_QuestionableCondition, [](Sink& s, Data& d) { return s.StatusRegisterCondition(d, kQues); }},
    {Command4882_QuestionableEnable, [](Sink& s, Data& d) { return s.StatusRegisterEnable(d, kQues); }},
    {Command4882_QuestionablePositiveTransition,
     [](Sink& s, Data& d) { return s.StatusRegisterPositiveTransition(d, kQues); }},
    {Command4882_QuestionableNegativeTransition,
     [](Sink& s, Data& d) { return s.StatusRegisterNegativeTransition(d, kQues); }},
});

// The default text counts as a template, so the first *IDN? expands it even if nobody has set an
// identification.
CScpiExecutionSink4882::CScpiExecutionSink4882()
    : m_sIdentification(kDefaultIdentification),
      m_bIdentificationIsTemplate(true),
      m_pIQVScpiMultichannelFunctionality(nullptr),
      m_bExtendedResetPresetValue(0),
      m_bExtendedResetPreset(0)
{
}

CScpiExecutionSink4882::~CScpiExecutionSink4882() = default;

// Whatever happens to the command, the result leaves through CompleteExecution. A handler
// therefore only returns its result or records an error, and does not finish the command itself.
int32_t CScpiExecutionSink4882::Execute(IQVScpiParser* pContext, uint32_t remotePath, uint32_t subInstrument,
                                        uint32_t command, uint8_t bQuery, const uint32_t (&suffixes)[QvScpiSuffixCount],
                                        uint64_t parameterCount, const SScpiParameter* pParameters,
                                        const char* pUnitText, IQVScpiOutputBuffer* pReply)
{
    CCommandExecutionData data(pContext, remotePath, subInstrument, command, bQuery != 0, suffixes, parameterCount,
                               pParameters, pUnitText, pReply);
    // Set before the handler runs, because parameters and replies with keywords refer to this
    // table.
    data.SetKeywordTable(GetScpiKernel4882Keywords());
    int32_t result = 0;
    // Valid numbers run from 0 to kCommandCount - 1. The check guards the table access below,
    // which does no range check of its own. Other numbers give -100, the general SCPI command
    // error.
    if (command >= kCommandCount) {
        result = data.SetScpiError(-100);
    } else {
        // Checked here once for all commands, before the handler is called.
        RequireManager(data);
        result = s_aHandlers[command](*this, data);
    }
    return data.CompleteExecution(result);
}

void CScpiExecutionSink4882::ConnectSink()
{
    // The root is asked for the device manager's registered interface, so the device manager has
    // to be registered before this kernel connects.
    m_pIQVScpiMultichannelFunctionality = QvQueryInterface<IQVScpiMultichannelFunctionality>(
        QvGetRegisteredInterface(nullptr, QvIID_IQVScpiMultichannelFunctionality));
    // Without a device manager the kernel cannot work, so this is a system error and not a
    // reported one.
    if (m_pIQVScpiMultichannelFunctionality == nullptr) {
        QV_SYSTEM_ERROR("m_pIQVScpiMultichannelFunctionality != NULL", nullptr, "Missing ScpiDeviceManager.", -3);
    }
    // Attached only after the interface has been found.
    AttachHrTimerObserver();
}

void CScpiExecutionSink4882::DisconnectSink()
{
    // The reverse of ConnectSink: the observer goes first, while the interface pointer is still
    // set.
    DetachHrTimerObserver();
    m_pIQVScpiMultichannelFunctionality = nullptr;
}

// ---- identification -----------------------------------------------------------

bool CScpiExecutionSink4882::SetDeviceIdentification(const char* pText, bool bTemplate)
{
    // Null is treated as an empty text, which is refused as a template but accepted as a verbatim
    // response.
    const std::string text = pText != nullptr ? pText : "";
    // Only a template must have exactly four fields, because the expansion works on fields by
    // position. "Maker,@DeviceName,0,0" has three commas and passes; "Maker,Device" has one and is
    // refused. The check comes before the lock and the assignment, so a refused text leaves the
    // current one in force.
    if (bTemplate && (text.empty() || CountCommas(text) != 3)) {
        const std::string message = "Invalid IDN template (" + text + ")";
        QV_REPORT_ERROR("iCommas == 3", "QvOrvane::CScpiExecutionSink4882::SetDeviceIdentification", nullptr,
                        message.c_str(), 1);
        return false;
    }
    // Text, flag and cached answer change together under the lock, so that a query cannot combine
    // a new text with the old flag.
    CCritSectionLocker locker(&m_IdentificationLock, true);
    m_sIdentification = text;
    m_bIdentificationIsTemplate = bTemplate;
    // Drops the cached answer, so the next *IDN? builds a new one. This has to happen under the
    // lock: a query that is still building from the old text stores its answer under the same
    // lock, so it cannot put it back afterwards.
    m_pIdnAnswer.store(nullptr, std::memory_order_release);
    return true;
}

// The variant for callers that do not hold the lock. ExpandIdentification and IdentificationQuery
// take the lock themselves, because they also read the text under it.
bool CScpiExecutionSink4882::UpdateIdnIdentification()
{
    CCritSectionLocker locker(&m_IdentificationLock, true);
    return UpdateIdnIdentificationLocked();
}

namespace {

// The four comma-separated fields of an identification; false with fewer.
bool SplitIdnFields(const std::string& text, std::string (&fields)[4])
{
    // Cuts at the first three commas and gives all the rest to the fourth field: "a,b,c,d,e"
    // becomes "a", "b", "c" and "d,e".
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = text.find(',', start);
        // The fields found so far stay filled in this case, so the caller must not use them after
        // false.
        if (comma == std::string::npos) {
            return false;
        }
        fields[i] = text.substr(start, comma - start);
        start = comma + 1;
    }
    // With the text ending in the third comma this is an empty string, which still counts as a
    // field.
    fields[3] = text.substr(start);
    return true;
}

// Whether the expansion of a template would still change the text: a field
// that UpdateIdnIdentificationLocked fills is still a placeholder.
bool HasIdnPlaceholder(const std::string& text)
{
    // A text with fewer than four fields is never expanded, so it holds no placeholder in this
    // sense.
    std::string fields[4];
    if (!SplitIdnFields(text, fields)) {
        return false;
    }
    // The placeholders here must be the same as those tested in UpdateIdnIdentificationLocked. One
    // missing here would let an unfinished answer be cached for good; one missing there would keep
    // the answer from ever being cached.
    return fields[1] == "@DeviceName" || fields[2] == "0" || fields[3] == "0" || fields[3] == "@Registry";
}

}  // namespace

// Replaces the placeholders in the stored text itself; the caller must hold m_IdentificationLock.
// With device name X, material 12, serial number 34 and version 1.5, "Maker,@DeviceName,0,0"
// becomes "Maker,X,12/34,1.5". A filled field no longer matches its placeholder, so a second run
// leaves it alone and only retries what is still open.
bool CScpiExecutionSink4882::UpdateIdnIdentificationLocked()
{
    std::string fields[4];
    if (!SplitIdnFields(m_sIdentification, fields)) {
        // Fewer than four fields (a response set verbatim): left unchanged.
        return true;
    }

    if (fields[1] == "@DeviceName") {
        std::string name;
        // An empty name counts as missing, as does a failed lookup. The fixed name that replaces
        // it is no placeholder, so the field is settled after that.
        if (!GetDeviceName(name) || name.empty()) {
            QV_REPORT_ERROR("bResult", "QvOrvane::CScpiExecutionSink4882::UpdateIdnIdentification", nullptr,
                            "Missing device name for *IDN?", 1);
            name = "MeasurementDevice";
        }
        fields[1] = name;
    }
    if (fields[2] == "0") {
        // This system's hosts offer no device-ID service: the field is built
        // from the material and the serial number.
        std::string material;
        std::string serial;
        GetMaterialNumber(material);
        GetSerialNumber(serial);
        fields[2] = material + "/" + serial;
        if (fields[2].empty()) {
            QV_REPORT_ERROR("!serial.empty()", "QvOrvane::CScpiExecutionSink4882::UpdateIdnIdentification", nullptr,
                            "Missing serial number for *IDN?", 1);
            fields[2] = "0";
        }
    }
    // Both spellings ask for the software version. Any other text in the field was configured on
    // purpose and stays.
    if (fields[3] == "0" || fields[3] == "@Registry") {
        std::string version;
        if (!GetSoftwareVersion(version)) {
            QV_REPORT_ERROR("bResult", "QvOrvane::CScpiExecutionSink4882::UpdateIdnIdentification", nullptr,
                            "Missing software version for *IDN?", 1);
            // The "0" is itself a placeholder, so the version is looked up again at the next
            // expansion and the answer is not cached until then.
            version = "0";
        }
        fields[3] = version;
    }
    // The first field is never changed, and commas inside the fourth survive because
    // SplitIdnFields keeps its rest in one piece.
    m_sIdentification = fields[0] + "," + fields[1] + "," + fields[2] + "," + fields[3];
    return true;
}

std::string CScpiExecutionSink4882::ExpandIdentification()
{
    CCritSectionLocker locker(&m_IdentificationLock, true);
    UpdateIdnIdentificationLocked();
    // The copy is made while the lock is still held, so the caller gets a consistent text even if
    // another thread sets a new one right after.
    return m_sIdentification;
}

int32_t CScpiExecutionSink4882::IdentificationQuery(CCommandExecutionData& data)
{
    // The usual case needs no lock: once the answer is complete, it is only read. Acquire pairs
    // with the release of the store, so the string behind the pointer is fully visible. The local
    // shared pointer keeps it alive while it is written out, even if a new identification drops
    // the cached one meanwhile.
    std::shared_ptr<const std::string> answer = m_pIdnAnswer.load(std::memory_order_acquire);
    if (!answer) {
        // Two queries that both find no cached answer take turns here and each build it; the
        // second finds the fields already filled.
        CCritSectionLocker locker(&m_IdentificationLock, true);
        // A verbatim response is not expanded here, so a "0" in it is sent as "0".
        if (m_bIdentificationIsTemplate) {
            UpdateIdnIdentificationLocked();
        }
        // The answer is a copy of its own, so a later change of m_sIdentification cannot alter a
        // text that is being sent.
        answer = std::make_shared<const std::string>(m_sIdentification);
        // A field the shell could not fill yet is asked for again next time.
        if (!m_bIdentificationIsTemplate || !HasIdnPlaceholder(*answer)) {
            m_pIdnAnswer.store(answer, std::memory_order_release);
        }
    }
    // A complete value: the unit ends, so an empty text is an empty value.
    return data.WriteArbitraryAscii(*answer);
}

// ---- reset and preset -----------------------------------------------------------

int32_t CScpiExecutionSink4882::ResetCommand(CCommandExecutionData& data)
{
    // Needed although Execute checks as well, because ExecuteRst of the component calls this
    // method directly.
    RequireManager(data);
    // Each of the three interfaces is optional; a missing one just leaves out its part of the
    // reset.
    if (IQVScpiSubsystemFormat* pFormat = data.GetSubsystemFormat()) {
        pFormat->Reset();
    }
    // IEEE 488.2 *RST disables macros and keeps their definitions.
    if (IQVScpiCommonCommands* pMacros = data.GetCommonCommands()) {
        pMacros->SetMacrosEnabled(false);
    }
    // The device is told last, when the data format and the macros are already back in their reset
    // state.
    if (IQVScpiDeviceManagement* pDevice = data.GetDeviceManagement()) {
        pDevice->NotifyReset();
    }
    // The calls above return nothing, so an error recorded during the reset is picked up here.
    return PendingError(data);
}

// A preset only notifies the device. Unlike ResetCommand it leaves the data format and the macro
// switch as they are.
int32_t CScpiExecutionSink4882::Preset(CCommandExecutionData& data)
{
    RequireManager(data);
    if (IQVScpiDeviceManagement* pDevice = data.GetDeviceManagement()) {
        pDevice->NotifyPreset();
    }
    return PendingError(data);
}

int32_t CScpiExecutionSink4882::SystemPreset(CCommandExecutionData& data)
{
    // SYSTem:PRESet itself is always available, but its parameter belongs to the extended
    // commands. With the switch off, a parameter gives -108, parameter not allowed; without one
    // the preset runs either way.
    if (data.GetParameterCount() > 0 && !GetExtendedResetPreset()) {
        return data.SetScpiError(-108);
    }
    return Preset(data);
}

int32_t CScpiExecutionSink4882::SystemPresetAll(CCommandExecutionData& data)
{
    // With the switch off the command answers -113, undefined header, as if it were not in the
    // command tree, although the tree is registered with it.
    return GetExtendedResetPreset() ? Preset(data) : data.SetScpiError(-113);
}

int32_t CScpiExecutionSink4882::SystemPresetBase(CCommandExecutionData& data)
{
    // BASE does the same as ALL at this level: both run the plain preset.
    return GetExtendedResetPreset() ? Preset(data) : data.SetScpiError(-113);
}

int32_t CScpiExecutionSink4882::SystemReset(CCommandExecutionData& data)
{
    // Called without a class name, so a reset that a derived class overrides would be used here.
    return GetExtendedResetPreset() ? ResetCommand(data) : data.SetScpiError(-113);
}

int32_t CScpiExecutionSink4882::SystemResetAll(CCommandExecutionData& data)
{
    // The qualified name calls the reset of this class directly and would bypass an override in a
    // derived class, unlike SystemReset above.
    return GetExtendedResetPreset() ? CScpiExecutionSink4882::ResetCommand(data) : data.SetScpiError(-113);
}

int32_t CScpiExecutionSink4882::SystemResetBase(CCommandExecutionData& data)
{
    // Qualified for the same effect as in SystemResetAll.
    return GetExtendedResetPreset() ? CScpiExecutionSink4882::ResetCommand(data) : data.SetScpiError(-113);
}

// ---- help listings ----------------------------------------------------------------

namespace {

// Removes the first line of the listing that is exactly `line` (with its
// line feed).
void RemoveLine(std::string& listing, const std::string& line)
{
    // A hit can also lie inside a longer line, so the search goes on one character further until a
    // hit starts a line. The line feed at the end of `line` fixes the other end:
    // ":SYSTem:RESet/nquery/" does not match ":SYSTem:RESet:ALL/nquery/". Without a match the
    // listing stays unchanged.
    for (size_t pos = listing.find(line); pos != std::string::npos; pos = listing.find(line, pos + 1)) {
        if (pos == 0 || listing[pos - 1] == '\n') {
            listing.erase(pos, line.size());
            return;
        }
    }
}

}  // namespace

int32_t CScpiExecutionSink4882::HelpHeaders(CCommandExecutionData& data)
{
    // With the extended commands on, nothing has to be hidden and the general listing is sent as
    // it is.
    if (GetExtendedResetPreset()) {
        return CScpiCommandTemplates::HelpHeaders(data);
    }
    std::string listing = ReadHeaderListing(data);
    // The texts must match the listing character for character, with suffix and line feed; a line
    // that differs stays visible. SYSTem:PRESet is not among them, since it works with the switch
    // off too.
    for (const char* line :
         {":SYSTem:PRESet:ALL/nquery/\n", ":SYSTem:PRESet:BASE/nquery/\n", ":SYSTem:RESet:ALL/nquery/\n",
          ":SYSTem:RESet:BASE/nquery/\n", ":SYSTem:RESet/nquery/\n"}) {
        RemoveLine(listing, line);
    }
    // The block is written only after the removals, so its length fits the shortened listing.
    return WriteListingBlock(data, listing);
}

int32_t CScpiExecutionSink4882::HelpSyntaxAll(CCommandExecutionData& data)
{
    if (GetExtendedResetPreset()) {
        return CScpiCommandTemplates::HelpSyntaxAll(data);
    }
    std::string listing = ReadSyntaxListing(data, nullptr);
    // SYSTem:PRESet stays available with the switch off but then takes no parameter, so its line
    // is rewritten and not removed.
    const std::string presetWithParameter = ":SYSTem:PRESet <string>\n";
    for (size_t pos = listing.find(presetWithParameter); pos != std::string::npos;
         pos = listing.find(presetWithParameter, pos + 1)) {
        // Only a hit at the start of a line counts, as in RemoveLine, and only the first such line
        // is replaced.
        if (pos == 0 || listing[pos - 1] == '\n') {
            listing.replace(pos, presetWithParameter.size(), ":SYSTem:PRESet\n");
            break;
        }
    }
    // Here the lines carry the parameter syntax and no /nquery/ suffix, so the list of HelpHeaders
    // cannot be shared.
    for (const char* line : {":SYSTem:PRESet:BASE\n", ":SYSTem:PRESet:ALL\n", ":SYSTem:RESet:ALL\n",
                             ":SYSTem:RESet:BASE\n", ":SYSTem:RESet <string>\n"}) {
        RemoveLine(listing, line);
    }
    return WriteListingBlock(data, listing);
}

int32_t CScpiExecutionSink4882::HelpSyntax(CCommandExecutionData& data)
{
    if (GetExtendedResetPreset()) {
        return CScpiCommandTemplates::HelpSyntax(data);
    }
    std::string header;
    const int32_t result = data.GetStringParameter(header, 0);
    // A missing or wrong parameter has already set the result, which is passed on without a reply.
    if (result != CCommandExecutionData::Done) {
        return result;
    }
    // A text made up only of blanks, colons and question marks, such as " :?", names no command.
    // It is answered with an empty string and not looked up.
    if (header.find_first_not_of(" \t\r\n:?") == std::string::npos) {
        return data.WriteString("");
    }
    const std::string syntax = ReadSyntaxListing(data, header.c_str());
    // The syntax of a single header comes without the leading colon and the line feed of the full
    // listing, so the comparison texts here lack them too.
    if (syntax == "SYSTem:PRESet <string>") {
        return data.WriteString("SYSTem:PRESet");
    }
    // A hidden command gives the same empty answer as a header that names nothing. The comparison
    // is with the syntax found, not with the header received, so the way the header was spelled
    // does not matter.
    for (const char* hidden : {"SYSTem:PRESet:ALL", "SYSTem:PRESet:BASE", "SYSTem:RESet:ALL", "SYSTem:RESet:BASE",
                               "SYSTem:RESet <string>"}) {
        if (syntax == hidden) {
            return data.WriteString("");
        }
    }
    return data.WriteString(syntax.c_str());
}

}  // namespace QvOrvane
