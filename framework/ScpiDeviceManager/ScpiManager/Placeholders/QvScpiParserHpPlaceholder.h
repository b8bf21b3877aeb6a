#pragma once
// Stand-in for the HP-syntax table parser until it comes: it takes no input
// (-7) and ignores command sets. Threading: the manager calls it under its
// input lock or on its input thread.

#include "QvScpiCmdSet.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvBScpiParser.h"

namespace QvOrvane {

class CQVScpiParserHpPlaceholder final : public CBScpiParser {
public:
    int32_t RunParser(IQVScpiInputBuffer*, IQVScpiOutputBuffer*) override { return QvScpiParser_NotTaken; }
    void AddCmdSet(const SCmdSet&) {}
    void RemoveCmdSet(const char*) {}
    bool SetCmdSetActive(const char*, bool) { return false; }

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        return id == QvIID_IQVInterfaceBase || id == QvIID_IQVScpiParser ? static_cast<IQVScpiParser*>(this)
                                                                          : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override { delete this; }

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }
};

}  // namespace QvOrvane
