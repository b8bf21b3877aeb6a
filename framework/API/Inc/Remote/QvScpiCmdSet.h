#pragma once
// SCmdSet: one registered SCPI command set as the device manager keeps it and
// hands it to every SCPI manager and parser. Copies share the record tree.

#include <cstdint>
#include <memory>

#include "QvStringEx.h"

namespace QvOrvane {

class IQVScpiExecutionSink;

enum ECmdSetType : uint32_t {
    CmdSetType_Switchable = 1,    // registered with a nonzero parser type
    CmdSetType_AlwaysActive = 2,  // registered with parser type 0
};

struct SCmdSet {
    // Byte size of the command-tree records (a multiple of 40).
    uint64_t m_uTreeSize = 0;
    // The records, shared by every copy of the set.
    std::shared_ptr<const uint8_t[]> m_pTree;
    QvUtilityLib::CQvStringEx<64> sName;
    uint32_t m_uSetType = 0;
    // Not owned.
    IQVScpiExecutionSink* m_pSink = nullptr;
    bool m_bActive = false;
    // Given to the standard SCPI parser.
    bool m_bScpiParser = false;
    // Given to the HP-syntax parser.
    bool m_bHpParser = false;
    // The set's default header text: the set that its delegate commands turn to.
    QvUtilityLib::CQvStringEx<64> sExtraText;

    const uint8_t* GetTree() const { return m_pTree.get(); }

    // A set with its own copy of the records, typed from the registration
    // arguments: type 1 for a nonzero parser type, else 2 (always active).
    static SCmdSet Build(IQVScpiExecutionSink* pSink, uint64_t treeSize, const void* pTree, const char* pName,
                         uint32_t parserType, bool bActive, bool bScpiParser, bool bHpParser, const char* pExtraText);
};

}  // namespace QvOrvane
