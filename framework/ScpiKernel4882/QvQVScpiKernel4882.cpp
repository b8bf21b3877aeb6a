/*
 * Puts the IEEE 488.2 command set into service as a framework component. Connecting first links
 * the sink to the device manager and then registers the command tree under the object name;
 * disconnecting undoes this in reverse. The configured identification lives in a property, while
 * the sink keeps the text that is expanded and sent, so template and property changes are passed
 * on to the sink. ExecuteRst reaches the sink's reset directly, without a program message.
 */
#include "QvQVScpiKernel4882.h"

#include <memory>

#include "QvPropertyMap.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiKernel4882Tree.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"
#include "ScpiDeviceManager/QvQVScpiDeviceManager.h"

namespace QvOrvane {

namespace {

constexpr const char* kSetIdentificationError = "Error setting device identification response";
constexpr const char* kDeviceIdentificationDescription =
    "response to scpi query *idn? (manufacturer,device,serial-number,firmware-level)firmware level and serial "
    "number set to 0 are replaced by the current values.";
constexpr const char* kExtendedResetDescription =
    "false = using only SCPI 99 - commands *rst and SYSTem:PRESet. <br> true: additional commands: "
    "<br>SYSTem:RESet<br>SYSTem:RESet:ALL<br>SYSTem:RESet:BASE<br>SYSTem:PRESet:ALL<br>SYSTem:PRESet:BASE";

// The ways of setting the identification share one message and differ only in the function name
// reported.
void ReportSetError(const char* pFunction)
{
    QV_REPORT_ERROR("bResult", pFunction, nullptr, kSetIdentificationError, 1);
}

}  // namespace

IQVInterfaceBase* CreateScpiKernel4882()
{
    // The inner cast selects the shell's interface base, the same one that GetInterface answers
    // for the base id; the class inherits several interfaces, each at its own address.
    return static_cast<IQVInterfaceBase*>(static_cast<CScpiKernel4882Shell*>(new CQVScpiKernel4882()));
}

// The property starts with the same default text that the sink's constructor uses.
CQVScpiKernel4882::CQVScpiKernel4882() : m_szDeviceIdentification(kDefaultIdentification)
{
    // This name is also the key under which OnConnect registers the command set and OnDisconnect
    // withdraws it.
    m_ObjectData.m_ObjectName = "ScpiKernel4882";
    FillProperties();
}

CQVScpiKernel4882::~CQVScpiKernel4882() = default;

void CQVScpiKernel4882::FillProperties()
{
    // The entries hold offsets into this object, so the property access writes straight into the
    // members. ScalarPropValueChanged then passes the new value on. The empty entry ends the
    // table.
    const SPropertyMapEntry map[] = {
        {kPropertyName_ObjectName, kPropertyId_ObjectName, PropertyOffset(this, &m_ObjectData.m_ObjectName),
         PropertyValueSize(VT_QVUTF8), VT_QVUTF8, nullptr, kPropertyDescription_ObjectName},
        {kPropertyName_ObjectGuid, kPropertyId_ObjectGuid, PropertyOffset(this, &m_ObjectData.m_ObjectGuid),
         PropertyValueSize(VT_CLSID), VT_CLSID, nullptr, kPropertyDescription_ObjectGuid},
        {kPropertyName_Comment, kPropertyId_Comment, PropertyOffset(this, &m_ObjectData.m_SecondText),
         PropertyValueSize(VT_QVUTF8), VT_QVUTF8, nullptr, kPropertyDescription_Comment},
        {"Device Identification", PropertyId_DeviceIdentification, PropertyOffset(this, &m_szDeviceIdentification),
         PropertyValueSize(VT_QVUTF8), VT_QVUTF8, nullptr, kDeviceIdentificationDescription},
        {"UseExtendedResetPresetCommands", PropertyId_UseExtendedResetPresetCommands,
         PropertyOffset(this, GetExtendedResetPresetField()), PropertyValueSize(VT_QVBOOL), VT_QVBOOL, nullptr,
         kExtendedResetDescription},
        {},
    };
    FillPropertyReferencesFromPropertyMap(this, map);
}

// The result is untyped, so each case casts to the very interface asked for; returning plain this
// would give a wrong address for most ids. Unknown ids give null.
void* CQVScpiKernel4882::GetInterface(int32_t id)
{
    switch (id) {
    case QvIID_IQVInterfaceBase:
    case QvIID_IQVComponentManagement: return CScpiKernel4882Shell::GetInterface(id);
    case QvIID_IQVScpiExecutionSink: return static_cast<IQVScpiExecutionSink*>(this);
    case QvIID_IQVScalarPropertyAccess: return static_cast<IQVScalarPropertyAccess*>(this);
    case QvIID_IQVScpiKernel4882: return static_cast<IQVScpiKernel4882*>(this);
    default: return nullptr;
    }
}

// ---- IQVScpiKernel4882 ----------------------------------------------------------

bool CQVScpiKernel4882::SetIdnTemplate(const char* pTemplate)
{
    // Null is treated as an empty text, which the sink refuses as a template, so the call returns
    // false.
    m_szDeviceIdentification = pTemplate != nullptr ? pTemplate : "";
    if (!SetDeviceIdentification(m_szDeviceIdentification.c_str(), true)) {
        ReportSetError("QvOrvane::CQVScpiKernel4882::SetIdnTemplate");
        return false;
    }
    return true;
}

bool CQVScpiKernel4882::GetIdnTemplate(Text& text)
{
    // This is the configured text with its placeholders, not the answer to *IDN?.
    text = m_szDeviceIdentification;
    return true;
}

bool CQVScpiKernel4882::SetIdnResponse(const char* pResponse)
{
    // The string class checks the UTF-8 start byte (and throws) as for the template.
    const Text checked(pResponse != nullptr ? pResponse : "");
    // With false the text is taken as it is, without the check for four fields. The property is
    // not touched, so GetIdnTemplate goes on returning the template.
    if (!SetDeviceIdentification(checked.c_str(), false)) {
        ReportSetError("QvOrvane::CQVScpiKernel4882::SetIdnResponse");
        return false;
    }
    return true;
}

bool CQVScpiKernel4882::GetIdnResponse(Text& text)
{
    // Expanding also replaces the placeholders in the sink's own text, so the fields are not
    // looked up again on the next call.
    text = ExpandIdentification().c_str();
    return true;
}

int32_t CQVScpiKernel4882::ExecuteRst(uint32_t remotePath)
{
    // There is no parser here, so the data that Execute would build is put together by hand; reset
    // and completion are then the same as for a received *RST.
    CCommandExecutionData data;
    data.SetRemotePath(remotePath);
    data.SetKeywordTable(GetScpiKernel4882Keywords());
    // The shared pointer keeps the session's manager alive until completion.
    const std::shared_ptr<IQVScpiErrorManagement> pErrors = CScpiAdministrationTemplate::GetErrorManagement(remotePath);
    if (pErrors) {
        data.SetOutputBuffer(static_cast<IQVScpiOutputBuffer*>(pErrors->GetInterface(QvIID_IQVScpiOutputBuffer)));
    }
    const int32_t result = ResetCommand(data);
    return data.CompleteExecution(result);
}

// ---- lifecycle --------------------------------------------------------------------

void CQVScpiKernel4882::OnInitializeOperation()
{
    // The interface can be found at the root from here on, before the shell's own initialization
    // runs.
    QvRegisterInterface(QvIID_IQVScpiKernel4882, static_cast<CScpiKernel4882Shell*>(this));
    CScpiKernel4882Shell::OnInitializeOperation();
}

void CQVScpiKernel4882::OnReleaseOperation()
{
    // Withdrawn first, so that nobody looks up an interface of a component that is being released.
    QvUnregisterInterface(QvIID_IQVScpiKernel4882);
    CScpiKernel4882Shell::OnReleaseOperation();
}

void CQVScpiKernel4882::OnConnect()
{
    // Must come before the registration: it fetches the device manager's interface, which has to
    // be there when the first command arrives.
    ConnectSink();
    CScpiAdministrationTemplate::RegisterCmdSet(static_cast<IQVScpiExecutionSink*>(this), kScpiKernel4882TreeBytes,
                                                GetScpiKernel4882Tree(), m_ObjectData.m_ObjectName.c_str(), 0, true,
                                                true, false);
}

void CQVScpiKernel4882::OnDisconnect()
{
    // Commands are withdrawn before the sink lets go of the device manager's interface.
    CScpiAdministrationTemplate::UnregisterCmdSet(m_ObjectData.m_ObjectName.c_str());
    DisconnectSink();
}

bool CQVScpiKernel4882::ScalarPropValueChanged(int32_t id, const CQvVariant& /*oldValue*/)
{
    // The member already holds the new value here. Only these two properties need a follow-up; the
    // others are accepted as they are.
    if (id == PropertyId_DeviceIdentification) {
        if (!SetDeviceIdentification(m_szDeviceIdentification.c_str(), true)) {
            ReportSetError("QvOrvane::CQVScpiKernel4882::ScalarPropValueChanged");
            return false;
        }
    } else if (id == PropertyId_UseExtendedResetPresetCommands) {
        SyncExtendedResetPreset();
    }
    return true;
}

}  // namespace QvOrvane
