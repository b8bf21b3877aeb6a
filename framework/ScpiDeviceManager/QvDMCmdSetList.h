#pragma once
// CDMCmdSetList: the command sets registered at the device manager, in
// registration order. Each set is copied once into an SCmdSet that the
// manager list hands to every SCPI manager, existing and later ones.
//
// Threading: safe from any thread. Every operation takes the manager-list
// lock (the device manager's central lock) rather than a lock of its own, so
// that a registration never interleaves with the allocation or destruction
// of a manager.

#include <cstdint>
#include <list>

#include "QvScpiCmdSet.h"

namespace QvOrvane {

class CManagerList;
class IQVScpiExecutionSink;

class CDMCmdSetList {
public:
    explicit CDMCmdSetList(CManagerList& managers);
    ~CDMCmdSetList();
    CDMCmdSetList(const CDMCmdSetList&) = delete;
    CDMCmdSetList& operator=(const CDMCmdSetList&) = delete;

    // A null block is fatal; a name already registered (byte-exact) is
    // reported and the new set ignored. Set type 2 is always active; the
    // default header (may be null) is stored upper-cased.
    void AddCommandSet(IQVScpiExecutionSink* pSink, uint64_t blockSize, const void* pDefinitionBlock, const char* pName,
                       int32_t setType, bool bActive, bool bScpiParser, bool bHpParser, const char* pDefaultHeader);
    // Removes the first set of the name from every manager and the list; an
    // empty or unknown name does nothing.
    void RemoveCommandSet(const char* pName);
    // The sink of the first set of the name; false and null when none.
    bool FindExecutionSink(const char* pName, IQVScpiExecutionSink** ppSink);
    // A copy of the set of the name; false when none.
    bool FindCommandSet(const char* pName, SCmdSet& set);
    size_t GetCount();

private:
    CManagerList& m_Managers;
    std::list<SCmdSet> m_Sets;  // GUARDED_BY(manager-list lock)
};

}  // namespace QvOrvane
