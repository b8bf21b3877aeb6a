#pragma once
// CBScpiParser: the base of every parser. It keeps the instrument number of
// the SCPI manager the parser belongs to and answers the parser slots with
// neutral defaults; the attach and detach hooks are left to the parsers.

#include <cstdint>

#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

class CBScpiParser : public IQVScpiParser {
public:
    static constexpr uint32_t kNoInstrument = 0xFFFFFFFF;

    CBScpiParser() = default;
    virtual ~CBScpiParser() = default;
    CBScpiParser(const CBScpiParser&) = delete;
    CBScpiParser& operator=(const CBScpiParser&) = delete;

    QvUtilityLib::CQvStringEx<64> GetCommandHeader() override { return {}; }
    uint64_t GetInputOffset(IQVScpiInputBuffer** ppInput, uint64_t* pOffset) override;
    uint64_t SetInputOffset(uint64_t) override { return 0; }
    void SetDefaultHeader(const char*, const char*) override {}
    void ExecuteHeader(const char*) override {}
    uint32_t GetInstrumentNumber() override { return m_uInstrumentNumber; }
    // Stores the number, then attaches (a number) or detaches (kNoInstrument).
    void SetInstrumentNumber(uint32_t instrument) override;
    uint32_t GetCommandId(const char*, const char*) override { return 0; }
    std::vector<std::string> GetCmdSetNames() override { return {}; }
    uint32_t GetCmdSetKind(const char*) override { return 2; }

protected:
    virtual int32_t OnAttach() = 0;
    virtual int32_t OnDetach() = 0;

    uint32_t m_uInstrumentNumber = kNoInstrument;
};

}  // namespace QvOrvane
