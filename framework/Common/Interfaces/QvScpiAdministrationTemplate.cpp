#include "QvScpiAdministrationTemplate.h"

#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr const char* kMissingAdmin = "Interface IQVScpiMultichannelAdministration not registered at Root.";

IQVScpiMultichannelAdministration* FindAdministration()
{
    return QvQueryInterface<IQVScpiMultichannelAdministration>(
        QvGetRegisteredInterface(nullptr, QvIID_IQVScpiMultichannelAdministration));
}

IQVScpiMultichannelAdministration* RequireAdministration()
{
    IQVScpiMultichannelAdministration* pAdmin = FindAdministration();
    if (pAdmin == nullptr) {
        QV_SYSTEM_ERROR("pAdmin != NULL", nullptr, kMissingAdmin, -3);
    }
    return pAdmin;
}

IQVScpiMultichannelAdministration* FindAdministrationOrReport(const char* pFunction)
{
    IQVScpiMultichannelAdministration* pAdmin = FindAdministration();
    if (pAdmin == nullptr) {
        QV_REPORT_ERROR("pAdmin != NULL", pFunction, nullptr, kMissingAdmin, -3);
    }
    return pAdmin;
}

}  // namespace

IQVInterfaceBase* QvGetRegisteredInterface(IQVInterfaceBase* /*pCaller*/, int32_t id)
{
    IQVInterfaceRegistration* pIIfcReg = GetRootInterfaceRegistration();
    if (pIIfcReg == nullptr) {
        QV_REPORT_ERROR("pIIfcReg != NULL", "QvOrvane::QvGetRegisteredInterface", nullptr, "Missing Root object.", -3);
        return nullptr;
    }
    return pIIfcReg->GetRegisteredInterface(id);
}

bool CScpiAdministrationTemplate::RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver)
{
    return RequireAdministration()->RegisterMultichannelEventObserver(pObserver);
}

void CScpiAdministrationTemplate::UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver)
{
    if (auto* pAdmin =
            FindAdministrationOrReport("QvOrvane::CScpiAdministrationTemplate::UnregisterMultichannelEventObserver")) {
        pAdmin->UnregisterMultichannelEventObserver(pObserver);
    }
}

void CScpiAdministrationTemplate::RegisterParser(IQVScpiParser* pParser, const char* csName, uint32_t ParserType,
                                                 bool bActive)
{
    if (pParser == nullptr) {
        QV_SYSTEM_ERROR("pParser != NULL", nullptr, "", -3);
    }
    IQVScpiMultichannelAdministration* pAdmin = RequireAdministration();
    if (!pAdmin->RegisterParser(pParser, csName, ParserType, bActive)) {
        QV_SYSTEM_ERROR("pAdmin->RegisterParser(pParser, csName, ParserType, bActive)", nullptr,
                        "could not register scpi parser", -1);
    }
}

bool CScpiAdministrationTemplate::UnregisterParser(const char* csName)
{
    if (auto* pAdmin = FindAdministrationOrReport("QvOrvane::CScpiAdministrationTemplate::UnregisterParser")) {
        return pAdmin->UnregisterParser(csName);
    }
    return false;
}

void CScpiAdministrationTemplate::RegisterCmdSet(IQVScpiExecutionSink* pSink, uint64_t uParserTreeSize,
                                                 const void* pParserTree, const char* csName, uint32_t ParserType,
                                                 bool bActive, bool bScpiParser, bool bHpParser)
{
    if (pSink == nullptr) {
        QV_SYSTEM_ERROR("pSink != NULL", nullptr, "", -3);
    }
    IQVScpiMultichannelAdministration* pAdmin = RequireAdministration();
    if (!pAdmin->RegisterCmdSet(pSink, uParserTreeSize, pParserTree, csName, ParserType, bActive, bScpiParser,
                                bHpParser, nullptr)) {
        QV_SYSTEM_ERROR("pAdmin->RegisterCmdSet(pSink, uParserTreeSize, pParserTree, csName, ParserType, bActive, "
                        "bScpiParser, bHpParser)",
                        nullptr, "could not register scpi command set", -1);
    }
}

bool CScpiAdministrationTemplate::UnregisterCmdSet(const char* csName)
{
    return RequireAdministration()->UnregisterCmdSet(csName);
}

}  // namespace QvOrvane
