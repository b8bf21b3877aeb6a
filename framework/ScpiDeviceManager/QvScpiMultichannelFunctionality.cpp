/*
 * Gives instrument code access to the SCPI managers by remote path and keeps the settings shared
 * between them. Lookups go through the manager list and return pointers that keep the whole
 * manager alive, even when they point only to one of its parts. Global operations are tracked as
 * tokens in one list with one event, which stands for all connections together, so a waiting
 * manager is released when the list runs empty. Option names from several owners are merged into
 * one sorted text whenever an owner's entry changes. The settings lock guards options, switch and
 * IPv6 state, and is released before the IPv6 state is passed to channels.
 */
#include "QvScpiMultichannelFunctionality.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "QvQVScpiDeviceManager.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvSystemError.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"

namespace QvOrvane {

namespace {

// Remote path value that stands for no manager; WaitForGlobalOperations answers it with an abort
// before any lookup.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Read by every SCPI manager's error queue without a lock.
std::atomic<bool> g_bSuppressRepeatedErrors{false};

// Gives the index of the first decimal digit, 1 for "K12", or npos without one. The cast matters
// because isdigit is undefined for negative values, which bytes above 0x7F become where char is
// signed.
size_t FirstDigit(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) != 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The decimal number at the position as a signed 32-bit value; false when it
// does not fit.
bool NumberAt(const std::string& text, size_t position, long long& value)
{
    value = 0;
    for (size_t i = position; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        // Reads digits from the left: for "12" the value goes from 0 to 1 and then to 12.
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so value never exceeds ten times INT32_MAX plus 9 and cannot
        // overflow a long long, however long the digit run is.
        if (value > INT32_MAX) {
            return false;
        }
    }
    return true;
}

// Empty parts are kept and nothing is trimmed: "K1,,K2" gives "K1", "" and "K2", and an empty text
// gives one empty name. RebuildSortedOptions relies on dropping the empty ones itself.
std::vector<std::string> SplitNames(const std::string& text)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // For "A,BC" the first comma is at 1, so "A" is taken and start moves to 2; no further
        // comma is found and the rest, "BC", is the last name.
        names.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            return names;
        }
        start = comma + 1;
    }
}

// A part of the manager, kept alive by the manager; empty without manager.
template <class T, class TGetPart>
std::shared_ptr<T> PartOf(const std::shared_ptr<CQVScpiManager>& pManager, TGetPart getPart)
{
    // Uses the aliasing constructor of shared_ptr: the result points to the part but shares the
    // manager's reference count. getPart must therefore return something that lives inside the
    // manager, not a temporary.
    return pManager != nullptr ? std::shared_ptr<T>(pManager, static_cast<T*>(&getPart(*pManager)))
                               : std::shared_ptr<T>();
}

std::vector<std::shared_ptr<IQVInterfaceBase>> Views(const std::vector<std::shared_ptr<CQVScpiManager>>& managers)
{
    std::vector<std::shared_ptr<IQVInterfaceBase>> views;
    for (const auto& pManager : managers) {
        // Shares ownership with the manager in the same way, so a caller may keep the list
        // although a manager has since left the manager list.
        views.emplace_back(pManager, static_cast<IQVInterfaceBase*>(pManager.get()));
    }
    return views;
}

}  // namespace

// Orders "B2" before "B10", where plain text order would put "B10" first. This applies only when
// both names have the same text before their first digit; "B2" and "C1" are compared as plain
// text. Only the first number counts, so "K1-10" still comes before "K1-2".
bool CompareNaturally(const std::string& a, const std::string& b)
{
    if (!a.empty()) {
        const size_t da = FirstDigit(a);
        const size_t db = FirstDigit(b);
        if (da != std::string::npos && da == db && a.compare(0, da, b, 0, db) == 0) {
            long long na = 0;
            long long nb = 0;
            // Equal numbers are left to the text comparison, so "K01" and "K1" still have a fixed
            // order, "K01" first.
            if (NumberAt(a, da, na) && NumberAt(b, db, nb) && na != nb) {
                return na < nb;
            }
        }
    }
    return a < b;
}

CScpiMultichannelFunctionality::CScpiMultichannelFunctionality() = default;

CScpiMultichannelFunctionality::~CScpiMultichannelFunctionality() = default;

// An unchecked downcast: objects of this class must exist only as a base part of
// CQVScpiDeviceManager.
CQVScpiDeviceManager& CScpiMultichannelFunctionality::DeviceManager()
{
    return static_cast<CQVScpiDeviceManager&>(*this);
}

// Blocks the calling thread until the pending list is empty, the manager of this path gets a
// device clear, or its input thread is to stop. The list is common to all connections, so
// operations begun through other paths hold up this wait too. A path without an active manager, or
// a manager lacking one of its two events, counts as aborted.
int32_t CScpiMultichannelFunctionality::WaitForGlobalOperations(uint32_t remotePath)
{
    if (remotePath == kNone) {
        return QvGlobalOperations_Aborted;
    }
    // Held until the method returns, which keeps the manager, and with it the events waited on,
    // alive even if it leaves the manager list meanwhile.
    const std::shared_ptr<CQVScpiManager> pManager = DeviceManager().GetManagerList().FindActiveManager(remotePath);
    if (pManager == nullptr || pManager->GetDevicePart().GetDeviceClearEvent() == nullptr ||
        pManager->GetDevicePart().GetStopEvent() == nullptr) {
        return QvGlobalOperations_Aborted;
    }
    // The manager's stop event ends the wait too, so that stopping its input
    // thread never waits for the operations of other connections.
    CQvEvent* const events[] = {pManager->GetDevicePart().GetDeviceClearEvent(),
                                pManager->GetDevicePart().GetStopEvent(), &m_AllDone};
    // The result is the index into the events array, so the case labels must follow any change in
    // its order.
    switch (CQvEvent::WaitForAny(3, events, 0xFFFFFFFFu)) {
    case 0: return QvGlobalOperations_Aborted;
    case 1: return QvGlobalOperations_Stopping;
    case 2: return QvGlobalOperations_Done;
    default: QV_SYSTEM_ERROR("dwWaitResult == WAIT_OBJECT_0 + 1", nullptr, "Waiting for global operations failed.", -1);
    }
    return QvGlobalOperations_Aborted;
}

// The caller keeps the token and gives it back to RemoveGlobalOperation. With a null pToken the
// operation is still counted, but then only ClearGlobalOperations can end it, as nobody knows its
// token.
void CScpiMultichannelFunctionality::AddGlobalOperation(uint64_t* pToken)
{
    CCritSectionLocker locker(&m_OperationsLock, true);
    if (m_PendingOperations.empty()) {
        // Needed only when the list goes from empty to filled; with entries present the event is
        // already reset. List and event change under one lock, so a concurrent removal cannot
        // leave the event set while an operation is pending.
        m_AllDone.Reset();
    }
    const uint64_t token = --m_iTokenCounter;
    m_PendingOperations.push_back(token);
    if (pToken != nullptr) {
        *pToken = token;
    }
}

// An unknown token removes nothing. If other operations are pending the event stays reset; if the
// list is empty it is merely set again.
void CScpiMultichannelFunctionality::RemoveGlobalOperation(uint64_t token)
{
    CCritSectionLocker locker(&m_OperationsLock, true);
    const auto it = std::find(m_PendingOperations.begin(), m_PendingOperations.end(), token);
    if (it != m_PendingOperations.end()) {
        m_PendingOperations.erase(it);
    }
    if (m_PendingOperations.empty()) {
        m_AllDone.Set();
    }
}

// Releases every waiter at once, whatever is still running. Tokens handed out earlier then match
// nothing, so their later removal does not disturb operations added after the clear.
void CScpiMultichannelFunctionality::ClearGlobalOperations()
{
    CCritSectionLocker locker(&m_OperationsLock, true);
    m_PendingOperations.clear();
    m_AllDone.Set();
}

void CScpiMultichannelFunctionality::DeviceClearInstrument(uint32_t subInstrument, bool bImmediate)
{
    DeviceManager().GetManagerList().DeviceClearInstrument(subInstrument, bImmediate);
}

void CScpiMultichannelFunctionality::TriggerInstrument(uint32_t subInstrument, bool bImmediate)
{
    DeviceManager().GetManagerList().TriggerInstrument(subInstrument, bImmediate);
}

void CScpiMultichannelFunctionality::AddErrorForInstrument(uint32_t subInstrument, int16_t code, const char* pText,
                                                           bool bNotify)
{
    DeviceManager().GetManagerList().AddErrorToInstrument(subInstrument, code, pText, bNotify);
}

// Empty when the path has no active manager, so callers must test the result. While they hold it
// the whole manager stays alive, not just its status part; the other part getters below behave
// alike.
std::shared_ptr<IQVScpiStatusManagement> CScpiMultichannelFunctionality::GetStatusManagement(uint32_t remotePath)
{
    const auto pManager = DeviceManager().GetManagerList().FindActiveManager(remotePath);
    // The explicit auto& return type makes the lambda hand out a reference to the part itself.
    // Without it the part would be returned by value, and PartOf would take the address of a
    // temporary.
    return PartOf<IQVScpiStatusManagement>(
        pManager, [](CQVScpiManager & manager) -> auto& { return manager.GetStatusPart(); });
}

std::shared_ptr<IQVScpiErrorManagement> CScpiMultichannelFunctionality::GetErrorManagement(uint32_t remotePath)
{
    const auto pManager = DeviceManager().GetManagerList().FindActiveManager(remotePath);
    return PartOf<IQVScpiErrorManagement>(
        pManager, [](CQVScpiManager & manager) -> auto& { return manager.GetErrorPart(); });
}

std::shared_ptr<IQVScpiDeviceManagement> CScpiMultichannelFunctionality::GetDeviceManagement(uint32_t remotePath)
{
    const auto pManager = DeviceManager().GetManagerList().FindActiveManager(remotePath);
    return PartOf<IQVScpiDeviceManagement>(
        pManager, [](CQVScpiManager & manager) -> auto& { return manager.GetDevicePart(); });
}

std::shared_ptr<CObjectDataReferenceBase> CScpiMultichannelFunctionality::GetManagerObjectData(uint32_t remotePath)
{
    const auto pManager = DeviceManager().GetManagerList().FindActiveManager(remotePath);
    // Here the part is the manager itself, seen through its object-data base class.
    return PartOf<CObjectDataReferenceBase>(
        pManager, [](CQVScpiManager & manager) -> auto& { return manager; });
}

std::shared_ptr<CQVScpiManager> CScpiMultichannelFunctionality::GetManager(uint32_t remotePath)
{
    return DeviceManager().GetManagerList().FindActiveManager(remotePath);
}

std::shared_ptr<IQVScpiSubsystemFormat> CScpiMultichannelFunctionality::GetSubsystemFormat(uint32_t remotePath)
{
    const auto pManager = DeviceManager().GetManagerList().FindActiveManager(remotePath);
    return PartOf<IQVScpiSubsystemFormat>(
        pManager, [](CQVScpiManager & manager) -> auto& { return manager.GetFormatPart(); });
}

std::shared_ptr<IQVScpiTraceManagement> CScpiMultichannelFunctionality::GetTraceManagement(uint32_t remotePath)
{
    const auto pManager = DeviceManager().GetManagerList().FindActiveManager(remotePath);
    return PartOf<IQVScpiTraceManagement>(
        pManager, [](CQVScpiManager & manager) -> auto& { return manager.GetTracePart(); });
}

// Replaces the previous content of the caller's vector. The result is a snapshot: managers that
// become active later do not appear in it.
void CScpiMultichannelFunctionality::GetActiveManagers(std::vector<std::shared_ptr<IQVInterfaceBase>>& managers)
{
    managers = Views(DeviceManager().GetManagerList().GetActiveManagers());
}

void CScpiMultichannelFunctionality::GetAllManagers(std::vector<std::shared_ptr<IQVInterfaceBase>>& managers)
{
    managers = Views(DeviceManager().GetManagerList().GetAllManagers());
}

void CScpiMultichannelFunctionality::GetActiveManagersOfInstrument(
    uint32_t subInstrument, std::vector<std::shared_ptr<IQVInterfaceBase>>& managers)
{
    managers = Views(DeviceManager().GetManagerList().GetActiveManagersOfInstrument(subInstrument));
}

// Replaces the text stored under the id, or adds it if the id is new. A null text is kept as an
// empty entry, which adds no names to the sorted list.
bool CScpiMultichannelFunctionality::SetOptionList(const QvUuid& id, const char* pText)
{
    CCritSectionLocker locker(&DeviceManager().GetSettingsLock(), true);
    // Takes the settings lock again on the same thread, so that lock has to be recursive. The
    // result does not matter, since a new id has nothing to remove.
    RemoveOptionList(id);
    const std::string text = pText != nullptr ? pText : "";
    // Bytes of the form 10xxxxxx only continue a UTF-8 character and cannot begin one. 0xA4 masked
    // with 0xC0 gives 0x80 and is refused, while 'K' (0x4B) gives 0x40 and the lead byte 0xC3
    // gives 0xC0, and both pass.
    if (!text.empty() && (static_cast<unsigned char>(text[0]) & 0xC0) == 0x80) {
        throw std::runtime_error("Illegal (sub-)string specified: First byte isn't an UTF-8 character.");
    }
    m_OptionEntries.emplace_back(id, text);
    RebuildSortedOptions();
    return true;
}

bool CScpiMultichannelFunctionality::RemoveOptionList(const QvUuid& id)
{
    CCritSectionLocker locker(&DeviceManager().GetSettingsLock(), true);
    const auto it = std::find_if(m_OptionEntries.begin(), m_OptionEntries.end(),
                                 [&](const auto& entry) { return entry.first == id; });
    if (it == m_OptionEntries.end()) {
        return false;
    }
    m_OptionEntries.erase(it);
    RebuildSortedOptions();
    return true;
}

// Expects the caller to hold the settings lock. Entries "K10,K2" and "K1" become "K1,K2,K10". A
// name given by two owners appears twice, since duplicates are not merged.
void CScpiMultichannelFunctionality::RebuildSortedOptions()
{
    std::vector<std::string> names;
    for (const auto& entry : m_OptionEntries) {
        if (entry.second.empty()) {
            continue;
        }
        for (std::string& name : SplitNames(entry.second)) {
            names.push_back(std::move(name));
        }
    }
    std::stable_sort(names.begin(), names.end(), CompareNaturally);
    m_sSortedOptions.clear();
    for (const std::string& name : names) {
        // Drops the gaps that a text such as "K1,,K2" leaves after splitting, so the result has no
        // doubled, leading or trailing commas.
        if (name.empty()) {
            continue;
        }
        if (!m_sSortedOptions.empty()) {
            m_sSortedOptions += ',';
        }
        m_sSortedOptions += name;
    }
}

// Delivers the same copy through the parameter and as the return value, made under the lock so
// that a rebuild cannot change it halfway.
std::string CScpiMultichannelFunctionality::GetSortedOptions(std::string& text)
{
    CCritSectionLocker locker(&DeviceManager().GetSettingsLock(), true);
    text = m_sSortedOptions;
    return text;
}

bool CScpiMultichannelFunctionality::SetSwitch(bool bOn)
{
    CCritSectionLocker locker(&DeviceManager().GetSettingsLock(), true);
    m_bSwitch = bOn;
    return true;
}

bool CScpiMultichannelFunctionality::GetSwitch()
{
    CCritSectionLocker locker(&DeviceManager().GetSettingsLock(), true);
    return m_bSwitch;
}

// Reads the setting once, so the server and all channels get the same value during one call. Also
// used by StartRemoteOperation after the channels have been opened.
bool CScpiMultichannelFunctionality::ApplyIPv6Setting()
{
    // The settings lock is not held across the server and the channels: an
    // opening channel asks IsIPv6Enabled while the channel layer holds its lock.
    const bool bEnable = IsIPv6Enabled();
    // Stays true when no HiSLIP server is registered and no channel exists, since nothing has
    // refused the setting.
    bool result = true;
    if (auto* pServer = QvQueryInterface<IQVHiSlipServerInternal>(
            QvGetRegisteredInterface(nullptr, QvIID_IQVHiSlipServerInternal))) {
        result = pServer->EnableIPv6(bEnable);
    }
    CChannelLayer::Channels channels;
    DeviceManager().GetChannelLayer().GetChannels(channels);
    for (const auto& channel : channels) {
        // The call stands before the && so that it is made for every channel; the other way round,
        // one failure would keep the remaining channels from being told.
        result = channel->EnableIPv6(bEnable) && result;
    }
    return result;
}

// An unchanged value returns true without touching server or channels. On a change the setting is
// stored first, so false means that some receiver failed to apply it, not that the old value is
// back.
bool CScpiMultichannelFunctionality::SetIPv6Enabled(bool bEnabled)
{
    {
        CCritSectionLocker locker(&DeviceManager().GetSettingsLock(), true);
        if (DeviceManager().GetEnableIPv6() == bEnabled) {
            return true;
        }
        DeviceManager().SetEnableIPv6(bEnabled);
    }
    return ApplyIPv6Setting();
}

bool CScpiMultichannelFunctionality::IsIPv6Enabled()
{
    CCritSectionLocker locker(&DeviceManager().GetSettingsLock(), true);
    return DeviceManager().GetEnableIPv6();
}

bool CScpiMultichannelFunctionality::IsRemoteDiagnoseModeEnabled()
{
    CCritSectionLocker locker(&DeviceManager().GetSettingsLock(), true);
    return DeviceManager().GetEnableRemoteDiagnoseMode();
}

// Lists each VISA resource once, in the order of its first appearance, and leaves out channels
// that give an empty text. The result is true even when the list ends up empty.
bool CScpiMultichannelFunctionality::GetChannelTexts(std::vector<std::string>& texts)
{
    texts.clear();
    CChannelLayer::Channels channels;
    DeviceManager().GetChannelLayer().GetChannels(channels);
    for (const auto& channel : channels) {
        std::string text;
        channel->GetVisaResource(text);
        if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(text);
        }
    }
    return true;
}

// Acts on the whole process, not on this object, because the flag is a file-level variable. Being
// atomic, it can change while error queues are reading it.
void CScpiMultichannelFunctionality::SetSuppressRepeatedErrors(bool bOn)
{
    g_bSuppressRepeatedErrors = bOn;
}

bool CScpiMultichannelFunctionality::GetSuppressRepeatedErrors()
{
    return g_bSuppressRepeatedErrors;
}

}  // namespace QvOrvane
