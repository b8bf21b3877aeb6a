#pragma once
// Property tables of components: arrays of descriptors ending with one whose
// first word is 0. A descriptor may lead to further tables through a union map
// (entries with one word ahead of their descriptor) or a chained map (a holder
// whose function returns another table).

#include <cstdint>

namespace QvOrvane {

struct SQvUnionMapEntry;
struct SQvChainedMapHolder;

struct SQvPropertyDescriptor {
    uintptr_t m_nWord;
    int32_t m_nId;
    const SQvUnionMapEntry* (*m_pfnUnionMap)();
    const SQvChainedMapHolder* (*m_pfnChainedMap)();
};

struct SQvUnionMapEntry {
    uintptr_t m_nWord;
    SQvPropertyDescriptor m_Descriptor;
};

struct SQvChainedMapHolder {
    const SQvPropertyDescriptor* (*m_pfnTable)();
};

}  // namespace QvOrvane
