#pragma once
// How components reach the device manager without holding it: interfaces are
// looked up at the root, and CScpiAdministrationTemplate wraps the
// registrations that go to its IQVScpiMultichannelAdministration.

#include <cstdint>
#include <memory>

#include "QvFrameworkStatics.h"
#include "QvInterfaceBase.h"

namespace QvOrvane {

class CQVScpiManager;
class IQVScpiDeviceManagement;
class IQVScpiErrorManagement;
class IQVScpiExecutionSink;
class IQVScpiStatusManagement;
class IQVScpiMultichannelEventObserver;
class IQVScpiParser;

// Registrations fail loudly (a fatal report); unregistrations of parsers and
// observers only report a missing device manager, so that components can be
// torn down after it.
//
// The four lookups give a part of the SCPI manager that serves a remote path
// through the device manager's IQVScpiMultichannelFunctionality (-920 at the
// root); a missing interface is a fatal report, a remote path without an
// active manager an empty pointer. The pointer keeps the whole manager alive.
// No lock of their own; safe on any thread.
class CScpiAdministrationTemplate {
public:
    static bool RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver);
    static void UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver);
    static void RegisterParser(IQVScpiParser* pParser, const char* csName, uint32_t ParserType, bool bActive);
    static bool UnregisterParser(const char* csName);
    static void RegisterCmdSet(IQVScpiExecutionSink* pSink, uint64_t uParserTreeSize, const void* pParserTree,
                               const char* csName, uint32_t ParserType, bool bActive, bool bScpiParser, bool bHpParser,
                               const char* pDefaultHeader = nullptr);
    static bool UnregisterCmdSet(const char* csName);

    static std::shared_ptr<IQVScpiStatusManagement> GetStatusManagement(uint32_t remotePath);
    static std::shared_ptr<IQVScpiErrorManagement> GetErrorManagement(uint32_t remotePath);
    static std::shared_ptr<IQVScpiDeviceManagement> GetDeviceManagement(uint32_t remotePath);
    static std::shared_ptr<CQVScpiManager> GetScpiManager(uint32_t remotePath);
};

}  // namespace QvOrvane
