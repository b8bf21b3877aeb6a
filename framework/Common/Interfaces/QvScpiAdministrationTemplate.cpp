#include "QvScpiAdministrationTemplate.h"

#include "QvFrameworkStatics.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr const char* kMissingAdmin = "Interface IQVScpiMultichannelAdministration not registered at Root.";
constexpr const char* kMissingFunctionality = "Interface IQVScpiMultichannelFunctionality not registered at Root.";

IQVScpiMultichannelFunctionality* RequireFunctionality()
{
    auto* pFunc = QvQueryInterface<IQVScpiMultichannelFunctionality>(
        QvGetRegisteredInterface(nullptr, QvIID_IQVScpiMultichannelFunctionality));
    if (pFunc == nullptr) {
        QV_SYSTEM_ERROR("pFunc != NULL", nullptr, kMissingFunctionality, -3);
    }
    return pFunc;
}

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

bool CScpiAdministrationTemplate::RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver)
{
    RequireAdministration()->RegisterMultichannelEventObserver(pObserver);
    return true;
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
    if (!pAdmin->RegisterParser(pParser, csName, static_cast<int32_t>(ParserType), bActive)) {
        QV_SYSTEM_ERROR("pAdmin->RegisterParser(pParser, csName, ParserType, bActive)", nullptr,
                        "could not register scpi parser", -1);
    }
}

bool CScpiAdministrationTemplate::UnregisterParser(const char* csName)
{
    if (auto* pAdmin = FindAdministrationOrReport("QvOrvane::CScpiAdministrationTemplate::UnregisterParser")) {
        pAdmin->UnregisterParser(csName);
        return true;
    }
    return false;
}

void CScpiAdministrationTemplate::RegisterCmdSet(IQVScpiExecutionSink* pSink, uint64_t uParserTreeSize,
                                                 const void* pParserTree, const char* csName, uint32_t ParserType,
                                                 bool bActive, bool bScpiParser, bool bHpParser,
                                                 const char* pDefaultHeader)
{
    if (pSink == nullptr) {
        QV_SYSTEM_ERROR("pSink != NULL", nullptr, "", -3);
    }
    IQVScpiMultichannelAdministration* pAdmin = RequireAdministration();
    if (!pAdmin->RegisterCmdSet(pSink, uParserTreeSize, pParserTree, csName, static_cast<int32_t>(ParserType), bActive,
                                bScpiParser, bHpParser, pDefaultHeader)) {
        QV_SYSTEM_ERROR(
            "pAdmin->RegisterCmdSet(pSink, uParserTreeSize, pParserTree, csName, ParserType, bActive, "
            "bScpiParser, bHpParser)",
            nullptr, "could not register scpi command set", -1);
    }
}

bool CScpiAdministrationTemplate::UnregisterCmdSet(const char* csName)
{
    RequireAdministration()->UnregisterCmdSet(csName);
    return true;
}

std::shared_ptr<IQVScpiStatusManagement> CScpiAdministrationTemplate::GetStatusManagement(uint32_t remotePath)
{
    return RequireFunctionality()->GetStatusManagement(remotePath);
}

std::shared_ptr<IQVScpiErrorManagement> CScpiAdministrationTemplate::GetErrorManagement(uint32_t remotePath)
{
    return RequireFunctionality()->GetErrorManagement(remotePath);
}

std::shared_ptr<IQVScpiDeviceManagement> CScpiAdministrationTemplate::GetDeviceManagement(uint32_t remotePath)
{
    return RequireFunctionality()->GetDeviceManagement(remotePath);
}

std::shared_ptr<CQVScpiManager> CScpiAdministrationTemplate::GetScpiManager(uint32_t remotePath)
{
    return RequireFunctionality()->GetManager(remotePath);
}

}  // namespace QvOrvane
