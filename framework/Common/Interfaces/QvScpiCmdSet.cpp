#include "QvScpiCmdSet.h"

#include <cstring>

namespace QvOrvane {

SCmdSet SCmdSet::Build(IQVScpiExecutionSink* pSink, uint64_t treeSize, const void* pTree, const char* pName,
                       uint32_t parserType, bool bActive, bool bScpiParser, bool bHpParser, const char* pExtraText)
{
    SCmdSet set;
    if (pTree != nullptr && treeSize != 0) {
        std::shared_ptr<uint8_t[]> copy(new uint8_t[treeSize]);
        std::memcpy(copy.get(), pTree, treeSize);
        set.m_pTree = std::move(copy);
        set.m_uTreeSize = treeSize;
    }
    set.sName = QvUtilityLib::CQvStringEx<64>(pName);
    set.m_uSetType = parserType != 0 ? CmdSetType_Switchable : CmdSetType_AlwaysActive;
    set.m_pSink = pSink;
    set.m_bActive = bActive || set.m_uSetType == CmdSetType_AlwaysActive;
    set.m_bScpiParser = bScpiParser;
    set.m_bHpParser = bHpParser;
    set.sExtraText = QvUtilityLib::CQvStringEx<64>(pExtraText);
    return set;
}

}  // namespace QvOrvane
