#pragma once
// How components reach the device manager without holding it: interfaces are
// looked up at the root, and CScpiAdministrationTemplate wraps the
// registrations that go to its IQVScpiMultichannelAdministration.

#include <cstdint>

#include "QvInterfaceBase.h"

namespace QvOrvane {

class IQVScpiExecutionSink;
class IQVScpiMultichannelEventObserver;
class IQVScpiParser;

// The interface registered at the root under the id, or null; without a root
// also a report "Missing Root object.". The caller is not used.
IQVInterfaceBase* QvGetRegisteredInterface(IQVInterfaceBase* pCaller, int32_t id);

// Registrations fail loudly (a fatal report); unregistrations of parsers and
// observers only report a missing device manager, so that components can be
// torn down after it.
class CScpiAdministrationTemplate {
public:
    static bool RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver);
    static void UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver);
    static void RegisterParser(IQVScpiParser* pParser, const char* csName, uint32_t ParserType, bool bActive);
    static bool UnregisterParser(const char* csName);
    static void RegisterCmdSet(IQVScpiExecutionSink* pSink, uint64_t uParserTreeSize, const void* pParserTree,
                               const char* csName, uint32_t ParserType, bool bActive, bool bScpiParser,
                               bool bHpParser);
    static bool UnregisterCmdSet(const char* csName);
};

}  // namespace QvOrvane
