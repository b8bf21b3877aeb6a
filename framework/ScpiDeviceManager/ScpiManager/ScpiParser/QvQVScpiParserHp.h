#pragma once
// CQVScpiParserHp: the HP-syntax parser as an SCPI manager embeds it. It
// answers the base interface (-10) and the parser interface (-925); it is not
// reference counted. Threading: as CScpiParserHp.

#include "QvScpiParserHp.h"

namespace QvOrvane {

class CQVScpiParserHp final : public CScpiParserHp {
public:
    CQVScpiParserHp() = default;
    ~CQVScpiParserHp() override = default;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override { delete this; }
};

}  // namespace QvOrvane
