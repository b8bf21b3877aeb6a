#pragma once
// CBScpiBlockData: the base of the block-data objects that the parsers hand
// to execution sinks with a block parameter. All twelve operations of
// IQVScpiBlockData stay abstract; the object data binds the block to its
// parser for error reports.

#include "QvObjectData.h"
#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

class CBScpiBlockData : public IQVScpiBlockData, public CObjectDataReference {
public:
    CBScpiBlockData() = default;
    ~CBScpiBlockData() override = default;
    CBScpiBlockData(const CBScpiBlockData&) = delete;
    CBScpiBlockData& operator=(const CBScpiBlockData&) = delete;
};

}  // namespace QvOrvane
