/*
 * Carries out the IEEE 488.2 common commands, the waits, the error queue queries and the STATus
 * register commands. A handler typically fetches an interface from the execution data, then either
 * writes the answer to a query or reads, checks and stores a parameter, and hands back a result
 * code. The masks stay behind the status interfaces, so the number forms and the expression forms
 * work on the same values. Results other than Done from the parameter readers go straight back to
 * the caller, before anything is stored. The object itself keeps the performance counter data and
 * the timer lists.
 */
#include "QvScpiCommandTemplates.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "QvPerformanceDiagnose.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserInterfaces.h"
#include "QvScpiResultCodes.h"
#include "QvSystemDateTime.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

using Data = CCommandExecutionData;

// The SCPI error number for a parameter that could be read but exceeds the limit of its register.
constexpr int16_t kDataOutOfRange = -222;

// Bit names of the expression forms, bit 0 first, each ending with "".
constexpr const char* kEventStatusNames[] = {"OPC", "RQC", "QYE", "DDE", "EXE", "CME", "URQ", "PON", ""};
// All 16 bits have a name here and the empty entry is the 17th, so a 16-bit value leaves no
// unnamed rest in BitsToText.
constexpr const char* kParallelPollNames[] = {"DD1", "DD2", "ERR", "QUES", "MAV", "ESBit", "RQS", "OPER", "PP0",
                                              "PP1", "PP2", "PP3", "PP4",  "PP5", "PP6",   "PP7", ""};
constexpr const char* kStatusByteNames[] = {"DD1", "DD2", "ERR", "QUES", "MAV", "ESB", "RQS", "OPER", ""};

// A range test: it relies on the QvScpiInput codes from Stopping to DeviceClear being numbered
// without foreign codes in between. Such results interrupt a wait and must reach the caller
// unchanged, not as a SCPI error.
bool IsInputState(int32_t result)
{
    return result >= QvScpiInput_Stopping && result <= QvScpiInput_DeviceClear;
}

// The presence of the error management stands for the whole manager. ErrorQuery and
// ErrorCountQuery call this first and then use GetErrorManagement without a null test of their
// own.
void RequireManager(Data& data)
{
    if (data.GetErrorManagement() == nullptr) {
        QV_SYSTEM_ERROR("CurrentCommand.m_pScpiManager != NULL", nullptr, "Missing scpi interfaces", -3);
    }
}

// Callers use the returned pointer without a null test, so they count on QV_SYSTEM_ERROR not
// coming back here. The manager is checked first, so that a missing manager is reported as such
// and not as a missing status interface.
IQVScpiStatusManagement* RequireStatus(Data& data)
{
    RequireManager(data);
    IQVScpiStatusManagement* pStatusManagement = data.GetStatusManagement();
    if (pStatusManagement == nullptr) {
        QV_SYSTEM_ERROR("pStatusManagement != NULL", nullptr, "Missing interface pointer", -3);
    }
    return pStatusManagement;
}

IQVScpiDeviceManagement* RequireDevice(Data& data)
{
    RequireManager(data);
    IQVScpiDeviceManagement* pDeviceManagement = data.GetDeviceManagement();
    if (pDeviceManagement == nullptr) {
        QV_SYSTEM_ERROR("pDeviceManagement != NULL", nullptr, "Missing interface pointer", -3);
    }
    return pDeviceManagement;
}

// Unlike the status and device interfaces, this one is not taken from the current command: the
// call is static and serves the commands that span several managers.
IQVScpiMultichannelFunctionality* RequireFunctionality()
{
    IQVScpiMultichannelFunctionality* pFunc = Data::GetMultichannelFunctionality();
    if (pFunc == nullptr) {
        QV_SYSTEM_ERROR("pFunc != NULL", nullptr, "Interface IQVScpiMultichannelFunctionality not registered at Root.",
                        -3);
    }
    return pFunc;
}

// A 32-bit integer parameter no larger than limit (compared unsigned).
int32_t ReadLimited(Data& data, uint32_t limit, uint32_t* pValue)
{
    int32_t value = 0;
    // On failure *pValue stays untouched, so callers may store it only after Done; that way a bad
    // parameter leaves the register as it was.
    const int32_t result = data.GetInt32Parameter(&value, 0);
    if (result != Data::Done) {
        return result;
    }
    // The unsigned comparison catches negative numbers as well: -1 becomes 4294967295, which is
    // above 255 and 65535 and gives -222.
    if (static_cast<uint32_t>(value) > limit) {
        return data.SetScpiError(kDataOutOfRange);
    }
    *pValue = static_cast<uint32_t>(value);
    return Data::Done;
}

// The result of a wait: input states pass, other failures become -200.
// A parked wait (QvScpiParser_LockParked) runs the unit again later.
int32_t JudgeWait(Data& data, int32_t result)
{
    // These codes must pass before the test below, which would turn them into an execution error.
    // No answer may be written for a parked wait either, as the unit runs again and would answer
    // twice.
    if (IsInputState(result) || result == QvScpiParser_LockParked) {
        return result;
    }
    // A timeout also ends here as an error; ServiceRequestWait, for which a timeout is a regular
    // answer, therefore judges its result itself.
    if (result != QvScpiWait_Done) {
        return data.SetExecutionError();
    }
    return Data::Done;
}

// "(NAME,NAME,rest)" of the named bits; "()" for 0.
std::string BitsToText(uint32_t value, const char* const* pNames)
{
    std::string text = "(";
    // Holds the bits not yet named. With the event status names, 33 (bits 0 and 5) gives
    // (OPC,CME), while 257 gives (OPC,256), because bit 8 has no name in that table.
    uint32_t rest = value;
    for (uint32_t bit = 0; bit < 16 && pNames[bit][0] != '\0'; ++bit) {
        if ((value & (1u << bit)) != 0) {
            text += pNames[bit];
            text += ',';
            rest &= ~(1u << bit);
        }
    }
    if (rest != 0) {
        text += std::to_string(rest);
        text += ',';
    }
    // Each entry was written with a comma after it, so the last comma is turned into the closing
    // parenthesis. For 0 the text is still the opening parenthesis alone, and the closing one is
    // appended.
    if (text.back() == ',') {
        text.back() = ')';
    } else {
        text += ')';
    }
    return text;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // The cast to unsigned char is needed because isspace is undefined for negative char values.
    // In a text of blanks only, begin reaches end, the second loop does not run and the result is
    // empty.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// An expression's value: bit names and decimal numbers separated by ",".
int32_t ExpressionToValue(Data& data, std::string expression, const char* const* pNames, uint32_t* pValue)
{
    for (char& c : expression) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Splits at the commas and keeps empty pieces, so an empty expression yields one empty piece
    // and is refused below. The parentheses must already be gone, since they would stay attached
    // to the first and last piece.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t comma = expression.find(',', start);
        pieces.push_back(
            Trim(expression.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    uint32_t value = 0;
    // Each name found is removed from the list once, and what remains has to be a number. With the
    // event status names, OPC, 32 gives bit 0 from the name and 32 from the number, together 33; a
    // second OPC would remain and be refused.
    for (uint32_t bit = 0; bit < 32 && pNames[bit][0] != '\0'; ++bit) {
        for (auto it = pieces.begin(); it != pieces.end(); ++it) {
            if (*it == pNames[bit]) {
                value |= 1u << bit;
                pieces.erase(it);
                // Leaving the loop at once is required: erase has made the iterator invalid.
                break;
            }
        }
    }
    for (const std::string& piece : pieces) {
        // Asking for a digit first keeps out signs, which strtoul would accept: it would turn -1
        // into a huge positive number.
        if (piece.empty() || std::isdigit(static_cast<unsigned char>(piece[0])) == 0) {
            return data.SetExecutionErrorText(piece.c_str());
        }
        // strtoul sets errno only on failure, so an old value has to be cleared first. The extra
        // comparison is for platforms where unsigned long has 64 bits and 4294967296 would convert
        // without an error.
        errno = 0;
        const unsigned long number = std::strtoul(piece.c_str(), nullptr, 10);
        if (errno != 0 || number > 0xFFFFFFFFul) {
            return data.SetExecutionErrorText(piece.c_str());
        }
        // Numbers are combined by OR, not added, so a number may repeat a bit already set by name:
        // OPC,1 stays 1.
        value |= static_cast<uint32_t>(number);
    }
    *pValue = value;
    return Data::Done;
}

// The setting of an expression form: a number or an expression, at most limit.
int32_t ReadExpressionSetting(Data& data, const char* const* pNames, uint32_t limit, uint32_t* pValue)
{
    uint32_t type = 0;
    // The type has to be known first, because numbers and expressions are fetched with different
    // calls. Other types, such as a string, end as an execution error.
    int32_t result = data.GetParameterType(&type, 0);
    if (result != Data::Done) {
        return result;
    }
    uint32_t value = 0;
    if (type == ScpiParameter_Numeric) {
        int32_t number = 0;
        result = data.GetInt32Parameter(&number, 0);
        if (result != Data::Done) {
            return result;
        }
        // A negative number becomes a large unsigned one and fails the limit test below.
        value = static_cast<uint32_t>(number);
    } else if (type == ScpiParameter_Expression) {
        std::string expression;
        result = data.GetExpressionParameter(expression);
        if (result != Data::Done) {
            return result;
        }
        result = ExpressionToValue(data, expression, pNames, &value);
        if (result != Data::Done) {
            return result;
        }
    } else {
        return data.SetExecutionError();
    }
    // Checked after both branches, so it covers numbers inside an expression too: with limit 255,
    // the expression value 256 gives -222.
    if (value > limit) {
        return data.SetScpiError(kDataOutOfRange);
    }
    *pValue = value;
    return Data::Done;
}

int32_t WriteText(Data& data, const std::string& text)
{
    // A complete value: the unit ends, so an empty text is an empty value.
    return data.WriteRawValue(text.c_str(), text.size(), true);
}

}  // namespace

// The frequency stays 0 when it cannot be queried, so 0 means unknown and must not be used as a
// divisor.
CScpiCommandTemplates::CScpiCommandTemplates() : m_iPerformanceFrequency(0), m_pCounter(ReadPerformanceCounter)
{
    int64_t frequency = 0;
    if (ReadPerformanceFrequency(&frequency)) {
        m_iPerformanceFrequency = frequency;
    }
    // Local times of the remote traces follow the instrument's zone.
    SetInstrumentZoneOffsetFunction(InstrumentZoneOffsetAt);
}

CScpiCommandTemplates::~CScpiCommandTemplates()
{
    DetachHrTimerObserver();
    // Running timers refer to this object: end them and wait, with a bound.
    for (int i = 0; i < 500; ++i) {
        {
            // Held only within this inner block. The lock has to be free during the sleep, so that
            // other threads can take it and the list can become empty.
            CMutexLock lock(m_RunningLock);
            if (m_aRunningTimers.empty()) {
                return;
            }
            // Abort is repeated in each round for the timers still listed, which also reaches a
            // timer added since the last round.
            for (CSystemTimeHrtimerRunObject* pTimer : m_aRunningTimers) {
                pTimer->Abort();
            }
        }
        // 500 rounds of 10 ms bound the wait to about five seconds; with no timer running, the
        // destructor returns in the first round without sleeping.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached only when the time is used up. The error is reported and destruction goes on,
    // although the listed timers still refer to this object.
    QV_REPORT_ERROR("m_aRunningTimers.empty()", "QvOrvane::CScpiCommandTemplates::~CScpiCommandTemplates", nullptr,
                    "High-resolution timers still running", 1);
}

// Creates slots on demand, so each path has a valid slot: path 3 in an empty table makes the slots
// 0 to 3. The cast comes before the addition, so that a 64-bit size_t takes the highest path
// number plus 1 without wrapping to 0.
CScpiCommandTemplates::SHrTimerSlot& CScpiCommandTemplates::TimerSlotLocked(uint32_t remotePath)
{
    if (remotePath >= m_aTimerSlots.size()) {
        m_aTimerSlots.resize(static_cast<size_t>(remotePath) + 1);
    }
    return m_aTimerSlots[remotePath];
}

// ---- hooks ------------------------------------------------------------------

int32_t CScpiCommandTemplates::ResetCommand(CCommandExecutionData& data)
{
    // This default and the next three refuse the command with an execution error, so a device
    // without its own version does not pretend to have reset or identified itself.
    return data.SetExecutionError();
}

int32_t CScpiCommandTemplates::ReservedCommand2(CCommandExecutionData& data)
{
    return data.SetExecutionError();
}

int32_t CScpiCommandTemplates::ReservedCommand3(CCommandExecutionData& data)
{
    return data.SetExecutionError();
}

int32_t CScpiCommandTemplates::IdentificationQuery(CCommandExecutionData& data)
{
    return data.SetExecutionError();
}

// The preset and reset hooks from here to SystemResetBase succeed without doing anything, so a
// device needs to supply only those it has work for.
int32_t CScpiCommandTemplates::SystemPreset(CCommandExecutionData& /*data*/)
{
    return Data::Done;
}

int32_t CScpiCommandTemplates::SystemPresetAll(CCommandExecutionData& /*data*/)
{
    return Data::Done;
}

int32_t CScpiCommandTemplates::SystemPresetBase(CCommandExecutionData& /*data*/)
{
    return Data::Done;
}

int32_t CScpiCommandTemplates::SystemReset(CCommandExecutionData& /*data*/)
{
    return Data::Done;
}

int32_t CScpiCommandTemplates::SystemResetAll(CCommandExecutionData& /*data*/)
{
    return Data::Done;
}

int32_t CScpiCommandTemplates::SystemResetBase(CCommandExecutionData& /*data*/)
{
    return Data::Done;
}

// The callers pass 8 or 16 as the width of the register; this default ignores it and writes the
// plain value.
int32_t CScpiCommandTemplates::WriteRegister(CCommandExecutionData& data, uint16_t value, uint32_t /*bitCount*/)
{
    return data.WriteRegisterValue(value);
}

// ---- common status commands -------------------------------------------------

int32_t CScpiCommandTemplates::ClearStatus(CCommandExecutionData& data)
{
    RequireStatus(data)->ClearStatus();
    return Data::Done;
}

// The query form returns before a parameter is read. In the setting form the limit of 255 makes
// the cast to uint8_t lossless: 256 is refused with -222 and does not become 0.
int32_t CScpiCommandTemplates::EventStatusEnable(CCommandExecutionData& data)
{
    IQVScpiStatusManagement* pStatus = RequireStatus(data);
    if (data.IsQuery()) {
        return WriteRegister(data, pStatus->GetEventStatusEnable(), 8);
    }
    uint32_t value = 0;
    const int32_t result = ReadLimited(data, 255, &value);
    if (result == Data::Done) {
        pStatus->SetEventStatusEnable(static_cast<uint8_t>(value));
    }
    return result;
}

int32_t CScpiCommandTemplates::EventStatusRegisterQuery(CCommandExecutionData& data)
{
    // The register is read exactly once per query, since under IEEE 488.2 reading the event status
    // register clears it.
    return WriteRegister(data, RequireStatus(data)->ReadEventStatus(), 8);
}

int32_t CScpiCommandTemplates::ServiceRequestEnable(CCommandExecutionData& data)
{
    IQVScpiStatusManagement* pStatus = RequireStatus(data);
    if (data.IsQuery()) {
        return WriteRegister(data, pStatus->GetServiceRequestEnable(), 8);
    }
    uint32_t value = 0;
    const int32_t result = ReadLimited(data, 255, &value);
    if (result == Data::Done) {
        pStatus->SetServiceRequestEnable(static_cast<uint8_t>(value));
    }
    return result;
}

int32_t CScpiCommandTemplates::StatusByteQuery(CCommandExecutionData& data)
{
    return WriteRegister(data, RequireStatus(data)->GetStatusByte(), 8);
}

// Same course as the two enable commands above, but with a 16-bit mask, hence the limit of 65535.
int32_t CScpiCommandTemplates::ParallelPollEnable(CCommandExecutionData& data)
{
    IQVScpiStatusManagement* pStatus = RequireStatus(data);
    if (data.IsQuery()) {
        return WriteRegister(data, pStatus->GetParallelPollEnable(), 16);
    }
    uint32_t value = 0;
    const int32_t result = ReadLimited(data, 65535, &value);
    if (result == Data::Done) {
        pStatus->SetParallelPollEnable(static_cast<uint16_t>(value));
    }
    return result;
}

int32_t CScpiCommandTemplates::IndividualStatusQuery(CCommandExecutionData& data)
{
    return data.WriteInteger(RequireStatus(data)->GetIndividualStatus() ? 1 : 0);
}

// The setting is only checked, for one parameter that reads as a boolean, and its value is not
// kept. The query accordingly answers true whatever was sent before.
int32_t CScpiCommandTemplates::PowerOnStatusClear(CCommandExecutionData& data)
{
    RequireManager(data);
    if (data.IsQuery()) {
        return data.WriteBoolean(true);
    }
    const int32_t result = data.CheckParameterCount(1, true);
    if (result != Data::Done) {
        return result;
    }
    bool value = false;
    return data.GetBooleanParameter(&value);
}

int32_t CScpiCommandTemplates::StatusPreset(CCommandExecutionData& data)
{
    RequireStatus(data)->PresetStatus();
    return Data::Done;
}

// ---- operation complete and waits -------------------------------------------

int32_t CScpiCommandTemplates::OperationComplete(CCommandExecutionData& data)
{
    IQVScpiStatusManagement* pStatus = RequireStatus(data);
    if (!data.IsQuery()) {
        pStatus->OperationComplete();
        return Data::Done;
    }
    // The answer is written only after the wait has finished, so it is the constant true and this
    // flag is not evaluated. An interrupted or parked wait returns without an answer.
    bool complete = false;
    const int32_t result = JudgeWait(data, pStatus->OperationCompleteQuery(&complete));
    return result == Data::Done ? data.WriteBoolean(true) : result;
}

// The same judging as in the operation complete query, but nothing is written on success: the
// command only holds up the units after it.
int32_t CScpiCommandTemplates::WaitToContinue(CCommandExecutionData& data)
{
    return JudgeWait(data, RequireStatus(data)->WaitForPendingOperations());
}

// The form without a question mark succeeds without waiting. The query waits for a service request
// and answers true when it came and false when the time ran out.
int32_t CScpiCommandTemplates::ServiceRequestWait(CCommandExecutionData& data)
{
    RequireManager(data);
    if (!data.IsQuery()) {
        return Data::Done;
    }
    IQVScpiStatusManagement* pStatus = data.GetStatusManagement();
    // Here a missing status interface is not a system error as in RequireStatus: the query still
    // gets a false, together with an execution error.
    if (pStatus == nullptr) {
        data.WriteBoolean(false);
        return data.SetExecutionError();
    }
    // Without a parameter the -1 is passed on as 4294967295, the largest unsigned timeout.
    int32_t timeout = -1;
    if (data.GetParameterCount() > 0) {
        const int32_t result = data.GetInt32Parameter(&timeout, 0);
        if (result != Data::Done) {
            data.WriteBoolean(false);
            return result;
        }
    }
    const int32_t result = pStatus->WaitForServiceRequest(static_cast<uint32_t>(timeout));
    // Returned without an answer, before the timeout and success tests, because a parked unit is
    // run again and writes its answer then.
    if (IsInputState(result) || result == QvScpiParser_LockParked) {
        return result;
    }
    if (result == QvScpiWait_TimedOut) {
        return data.WriteBoolean(false);
    }
    if (result == QvScpiWait_Done) {
        return data.WriteBoolean(true);
    }
    return data.SetExecutionError();
}

int32_t CScpiCommandTemplates::GlobalOperationComplete(CCommandExecutionData& data)
{
    RequireManager(data);
    // The remote path tells the functionality which connection is waiting. The answer 1 is written
    // only after a completed wait, as in OperationComplete.
    const int32_t result = JudgeWait(data, RequireFunctionality()->WaitForGlobalOperations(data.GetRemotePath()));
    return result == Data::Done ? data.WriteInteger(1) : result;
}

int32_t CScpiCommandTemplates::GlobalWait(CCommandExecutionData& data)
{
    RequireManager(data);
    return JudgeWait(data, RequireFunctionality()->WaitForGlobalOperations(data.GetRemotePath()));
}

int32_t CScpiCommandTemplates::GlobalClearStatus(CCommandExecutionData& data)
{
    RequireManager(data);
    // The shared pointers in this local list keep the managers alive while their status is
    // cleared, even if one is closed meanwhile.
    std::vector<std::shared_ptr<IQVInterfaceBase>> managers;
    RequireFunctionality()->GetActiveManagers(managers);
    for (const auto& pManager : managers) {
        // GetInterface returns void*, so the cast is right only for the exact interface asked for
        // by the id. Empty entries and managers without a status interface are skipped, and the
        // others are still cleared.
        if (auto* pStatus = static_cast<IQVScpiStatusManagement*>(
                pManager ? pManager->GetInterface(QvIID_IQVScpiStatusManagement) : nullptr)) {
            pStatus->ClearStatus();
        }
    }
    return Data::Done;
}

// ---- device management ------------------------------------------------------

int32_t CScpiCommandTemplates::Trigger(CCommandExecutionData& data)
{
    RequireDevice(data)->Trigger(true);
    return Data::Done;
}

int32_t CScpiCommandTemplates::SelfTestQuery(CCommandExecutionData& data)
{
    // Negated because *TST? answers 0 for a passed test: a true from Selftest is written as false.
    return data.WriteBoolean(!RequireDevice(data)->Selftest());
}

int32_t CScpiCommandTemplates::OptionsQuery(CCommandExecutionData& data)
{
    std::string options;
    RequireDevice(data)->GetOptions(options);
    // Without options the answer is a single 0 (IEEE 488.2, *OPT?).
    return data.WriteArbitraryAscii(options.empty() ? std::string("0") : options);
}

// ---- expression forms -------------------------------------------------------

int32_t CScpiCommandTemplates::ExpressionEventStatusEnable(CCommandExecutionData& data)
{
    // Reads and stores the same mask as EventStatusEnable; only the notation differs, so a value
    // set by one form can be queried by the other.
    IQVScpiStatusManagement* pStatus = RequireStatus(data);
    if (data.IsQuery()) {
        return WriteText(data, BitsToText(pStatus->GetEventStatusEnable(), kEventStatusNames));
    }
    uint32_t value = 0;
    const int32_t result = ReadExpressionSetting(data, kEventStatusNames, 255, &value);
    if (result == Data::Done) {
        pStatus->SetEventStatusEnable(static_cast<uint8_t>(value));
    }
    return result;
}

int32_t CScpiCommandTemplates::ExpressionEventStatusRegister(CCommandExecutionData& data)
{
    // Counts as a read of the event register just like the numeric query, so a client should use
    // one of the two, not both in turn.
    return WriteText(data, BitsToText(RequireStatus(data)->ReadEventStatus(), kEventStatusNames));
}

int32_t CScpiCommandTemplates::ExpressionStatusByte(CCommandExecutionData& data)
{
    return WriteText(data, BitsToText(RequireStatus(data)->GetStatusByte(), kStatusByteNames));
}

int32_t CScpiCommandTemplates::ExpressionParallelPollEnable(CCommandExecutionData& data)
{
    IQVScpiStatusManagement* pStatus = RequireStatus(data);
    if (data.IsQuery()) {
        return WriteText(data, BitsToText(pStatus->GetParallelPollEnable(), kParallelPollNames));
    }
    uint32_t value = 0;
    // The limit of 65535 protects the cast to uint16_t below, also against numbers written inside
    // the expression.
    const int32_t result = ReadExpressionSetting(data, kParallelPollNames, 65535, &value);
    if (result == Data::Done) {
        pStatus->SetParallelPollEnable(static_cast<uint16_t>(value));
    }
    return result;
}

// Uses the status byte names, because each enable bit selects the status byte bit at the same
// position: ERR and MAV together are 4 + 16 = 20.
int32_t CScpiCommandTemplates::ExpressionServiceRequestEnable(CCommandExecutionData& data)
{
    IQVScpiStatusManagement* pStatus = RequireStatus(data);
    if (data.IsQuery()) {
        return WriteText(data, BitsToText(pStatus->GetServiceRequestEnable(), kStatusByteNames));
    }
    uint32_t value = 0;
    const int32_t result = ReadExpressionSetting(data, kStatusByteNames, 255, &value);
    if (result == Data::Done) {
        pStatus->SetServiceRequestEnable(static_cast<uint8_t>(value));
    }
    return result;
}

// ---- error queue ------------------------------------------------------------

int32_t CScpiCommandTemplates::ErrorQuery(CCommandExecutionData& data, bool bCodesOnly, bool bAll)
{
    RequireManager(data);
    // The error management writes the response itself, so there is no value to write here; both
    // flags are passed on as they came.
    data.GetErrorManagement()->WriteErrorResponse(bCodesOnly, bAll);
    return Data::Done;
}

int32_t CScpiCommandTemplates::ErrorCountQuery(CCommandExecutionData& data)
{
    RequireManager(data);
    return data.WriteUnsignedInteger(data.GetErrorManagement()->GetErrorCount());
}

// ---- STATus registers -------------------------------------------------------

namespace {

// Selects one of the three writable masks of a status register, so that RegisterFilter and
// BitFilter can each serve three commands.
enum class EFilter { Enable, Positive, Negative };

// Handles a whole 16-bit mask, as a query or a setting. The templates object is passed in because
// this free function answers through its WriteRegister hook.
int32_t RegisterFilter(CScpiCommandTemplates& templates, Data& data, const char* pName, EFilter filter)
{
    RequireManager(data);
    IQVScpiStatusRegister* pRegister = nullptr;
    // The pointer may be used only after Done; a failed lookup returns its code before the
    // register is touched.
    int32_t result = data.GetRegisterInterface(pName, &pRegister);
    if (result != Data::Done) {
        return result;
    }
    if (data.IsQuery()) {
        const uint16_t value = filter == EFilter::Enable     ? pRegister->GetEnable()
                               : filter == EFilter::Positive ? pRegister->GetPositiveTransition()
                                                             : pRegister->GetNegativeTransition();
        return templates.WriteRegister(data, value, 16);
    }
    uint32_t value = 0;
    // Values above 65535 and negative ones are refused here, so the cast to 16 bits below loses
    // nothing.
    result = ReadLimited(data, 65535, &value);
    if (result != Data::Done) {
        return result;
    }
    const auto bits = static_cast<uint16_t>(value);
    if (filter == EFilter::Enable) {
        pRegister->SetEnable(bits);
    } else if (filter == EFilter::Positive) {
        pRegister->SetPositiveTransition(bits);
    } else {
        pRegister->SetNegativeTransition(bits);
    }
    return Data::Done;
}

// The register and the mask of BIT<n> (n from the third header level).
int32_t BitRegister(Data& data, const char* pName, int32_t lowestBit, IQVScpiStatusRegister** ppRegister,
                    uint16_t* pMask)
{
    RequireManager(data);
    int32_t bit = 0;
    // The suffix is checked before the register is looked up, so a number out of range is the
    // error reported if both are wrong. The bounds also keep the shift below valid: suffix 3 gives
    // the mask 8.
    int32_t result = data.GetNumericSuffixWithRangeCheck(&bit, 2, lowestBit, CScpiCommandTemplates::kHighestStatusBit);
    if (result != Data::Done) {
        return result;
    }
    result = data.GetRegisterInterface(pName, ppRegister);
    if (result != Data::Done) {
        return result;
    }
    *pMask = static_cast<uint16_t>(1u << bit);
    return Data::Done;
}

// Handles a single bit of a mask. The setters take a whole mask, so a setting reads the current
// one, changes the one bit and writes all of it back.
int32_t BitFilter(Data& data, const char* pName, int32_t lowestBit, EFilter filter)
{
    IQVScpiStatusRegister* pRegister = nullptr;
    uint16_t mask = 0;
    int32_t result = BitRegister(data, pName, lowestBit, &pRegister, &mask);
    if (result != Data::Done) {
        return result;
    }
    // Read ahead of the query test because both forms need it: the query tests the bit in it, and
    // the setting keeps its other bits.
    const uint16_t current = filter == EFilter::Enable     ? pRegister->GetEnable()
                             : filter == EFilter::Positive ? pRegister->GetPositiveTransition()
                                                           : pRegister->GetNegativeTransition();
    if (data.IsQuery()) {
        return data.WriteBoolean((current & mask) == mask);
    }
    // ON and OFF arrive as keyword texts or numeric-keyword codes; the reader
    // compares those, never the tree's keyword index.
    bool bSet = false;
    result = data.GetBooleanParameter(&bSet);
    if (result != Data::Done) {
        return result;
    }
    // With the current mask 0x0011, ON for bit 3 gives 0x0019, and OFF for bit 4 then gives
    // 0x0009. The cast is needed since the operators work on int; the AND with current removes the
    // high bits that ~mask sets.
    const auto value = static_cast<uint16_t>(bSet ? (current | mask) : (current & ~mask));
    if (filter == EFilter::Enable) {
        pRegister->SetEnable(value);
    } else if (filter == EFilter::Positive) {
        pRegister->SetPositiveTransition(value);
    } else {
        pRegister->SetNegativeTransition(value);
    }
    return Data::Done;
}

}  // namespace

int32_t CScpiCommandTemplates::StatusRegisterEnable(CCommandExecutionData& data, const char* pRegister)
{
    // The name is passed through unchecked; RegisterFilter looks it up and returns the failure of
    // an unknown register.
    return RegisterFilter(*this, data, pRegister, EFilter::Enable);
}

int32_t CScpiCommandTemplates::StatusRegisterPositiveTransition(CCommandExecutionData& data, const char* pRegister)
{
    return RegisterFilter(*this, data, pRegister, EFilter::Positive);
}

int32_t CScpiCommandTemplates::StatusRegisterNegativeTransition(CCommandExecutionData& data, const char* pRegister)
{
    return RegisterFilter(*this, data, pRegister, EFilter::Negative);
}

int32_t CScpiCommandTemplates::StatusRegisterCondition(CCommandExecutionData& data, const char* pRegister)
{
    RequireManager(data);
    IQVScpiStatusRegister* pReg = nullptr;
    const int32_t result = data.GetRegisterInterface(pRegister, &pReg);
    // The register is touched only after a successful lookup. The condition is fetched with a Get
    // call and has no setting form here.
    return result != Data::Done ? result : WriteRegister(data, pReg->GetCondition(), 16);
}

int32_t CScpiCommandTemplates::StatusRegisterEvent(CCommandExecutionData& data, const char* pRegister)
{
    RequireManager(data);
    IQVScpiStatusRegister* pReg = nullptr;
    const int32_t result = data.GetRegisterInterface(pRegister, &pReg);
    // Uses ReadEvent, not a Get call: in SCPI, reading an event register clears it, so the value
    // must be fetched once and then written.
    return result != Data::Done ? result : WriteRegister(data, pReg->ReadEvent(), 16);
}

int32_t CScpiCommandTemplates::StatusBitEnable(CCommandExecutionData& data, const char* pRegister, int32_t lowestBit)
{
    // The lowest permitted bit number comes from the caller, since registers may start at
    // different bits; the upper bound is the same for all.
    return BitFilter(data, pRegister, lowestBit, EFilter::Enable);
}

int32_t CScpiCommandTemplates::StatusBitPositiveTransition(CCommandExecutionData& data, const char* pRegister,
                                                           int32_t lowestBit)
{
    return BitFilter(data, pRegister, lowestBit, EFilter::Positive);
}

int32_t CScpiCommandTemplates::StatusBitNegativeTransition(CCommandExecutionData& data, const char* pRegister,
                                                           int32_t lowestBit)
{
    return BitFilter(data, pRegister, lowestBit, EFilter::Negative);
}

int32_t CScpiCommandTemplates::StatusBitCondition(CCommandExecutionData& data, const char* pRegister, int32_t lowestBit)
{
    IQVScpiStatusRegister* pReg = nullptr;
    uint16_t mask = 0;
    const int32_t result = BitRegister(data, pRegister, lowestBit, &pReg, &mask);
    // BitRegister has set both pointer and mask when it returns Done; on any other result neither
    // may be used.
    return result != Data::Done ? result : data.WriteBoolean((pReg->GetCondition() & mask) == mask);
}

int32_t CScpiCommandTemplates::StatusBitEvent(CCommandExecutionData& data, const char* pRegister, int32_t lowestBit)
{
    IQVScpiStatusRegister* pReg = nullptr;
    uint16_t mask = 0;
    const int32_t result = BitRegister(data, pRegister, lowestBit, &pReg, &mask);
    // Only the mask of the one bit is handed to ReadEventBits, whereas StatusRegisterEvent reads
    // the whole register. The result is masked again, so other bits cannot turn the answer to
    // true.
    return result != Data::Done ? result : data.WriteBoolean((pReg->ReadEventBits(mask) & mask) != 0);
}

}  // namespace QvOrvane
