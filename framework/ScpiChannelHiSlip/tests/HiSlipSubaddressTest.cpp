// Sub-addresses of Initialize and the strict decimal parse.
#include <gtest/gtest.h>

#include <string>

#include "ScpiChannelHiSlip/QvHiSlipSubaddress.h"

using namespace QvOrvane;
using Kind = SHiSlipSubaddress::EKind;

TEST(HiSlipSubaddress, TableOfSubaddresses)
{
    struct Case {
        const char* text;
        Kind kind;
        uint32_t instrument;
        const char* protocol;
    };
    const Case cases[] = {
        {"", Kind::Instrument, 0, ""},
        {"hislip", Kind::Instrument, 0, ""},
        {"hislip3", Kind::Instrument, 3, ""},
        {"inst3", Kind::Instrument, 3, ""},
        {" hislip3 ", Kind::Instrument, 3, ""},
        {"\tInst12\n", Kind::Instrument, 12, ""},
        {"instX", Kind::Instrument, 0, ""},
        {"inst", Kind::Invalid, 0, ""},
        {"hislip-1", Kind::Protocol, 0, "-1"},
        {"HISLIP+12", Kind::Protocol, 0, "+12"},
        {"HISLIP4294967295", Kind::Instrument, 4294967295u, ""},
        {"HISLIP4294967296", Kind::Invalid, 0, ""},
        {"hislipserver", Kind::Protocol, 0, "SERVER"},
        {"HISLIPServer", Kind::Protocol, 0, "SERVER"},
        {"gpib0", Kind::Invalid, 0, ""},
    };
    for (const Case& c : cases) {
        const SHiSlipSubaddress s = ClassifyHiSlipSubaddress(c.text);
        EXPECT_EQ(s.kind, c.kind) << '"' << c.text << '"';
        EXPECT_EQ(s.instrument, c.instrument) << c.text;
        EXPECT_EQ(s.protocolName, c.protocol) << c.text;
        EXPECT_EQ(s.diagnostic, EHiSlipDiagnosticAddress::None) << c.text;
    }
}

TEST(HiSlipSubaddress, DiagnosticAddressesConnectLikeHislip)
{
    const std::pair<const char*, EHiSlipDiagnosticAddress> cases[] = {
        {"hislip507326", EHiSlipDiagnosticAddress::First},
        {"inst507326", EHiSlipDiagnosticAddress::First},
        {"HISLIP7205864017", EHiSlipDiagnosticAddress::Second},
        {"inst7205864017", EHiSlipDiagnosticAddress::Second},
    };
    for (const auto& [text, diagnostic] : cases) {
        const SHiSlipSubaddress s = ClassifyHiSlipSubaddress(text);
        EXPECT_EQ(s.kind, Kind::Instrument) << text;
        EXPECT_EQ(s.instrument, 0u) << text;
        EXPECT_EQ(s.diagnostic, diagnostic) << text;
    }
}

TEST(HiSlipSubaddress, ParseUnsignedDecimal)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"+7", true, 7},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"", false, 0},
        {" 1", false, 0},
        {"-1", false, 0},
        {"12a", false, 0},
        {"+", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 123;
        EXPECT_EQ(ParseUnsignedDecimal(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    uint32_t value = 5;
    EXPECT_FALSE(ParseUnsignedDecimal(nullptr, value));
    EXPECT_EQ(value, 0u);
}
