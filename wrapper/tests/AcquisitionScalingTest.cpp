// The RRLP and LPP encodings of one satellite's acquisition assistance, and the
// code-phase search window tables.

#include <Wrapper.hpp>

#include <QVZURODirizoz/AssistanceDataValues.hpp>
#include <QVZURODirizoz/SatID.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace WrapperDll {

// Checks how one satellite's acquisition values are turned into the integer fields of a record,
// for three target formats and several satellite systems. This struct forwards to the method of
// the Wrapper singleton. The tests start from makeValues, change the fields they are about, and go
// through encode for conversions that must succeed or refusal for those that must throw. Expected
// numbers are worked out by hand from step sizes and class bounds, so a changed scale, rounding or
// limit shows up as a wrong integer.
struct WrapperTestAccess {
    static void setAssistanceData(_ACQUISELEMENT* out, unsigned sat, const QVZURODirizoz::AssistanceDataValues& v,
                                  scalingFormat format, GNSS gnss)
    {
        Wrapper::GetInstance().setAssistanceData(out, QVZURODirizoz::SatID(sat), v, format, gnss);
    }
};

}  // namespace WrapperDll

using namespace WrapperDll;
using Values = QVZURODirizoz::AssistanceDataValues;

namespace {

// Sets every field a conversion in these tests needs, so that a test can change one without
// meeting the refusal of an unset one. The two units decide how the Doppler and code phase numbers
// are read.
Values makeValues(Values::doppler_unit du, Values::codephase_unit cu)
{
    Values v;
    v.setDoppler0(0);
    v.setDoppler1(0);
    v.setDopplerUncertainty(50);
    v.setDopplerUnit(du);
    v.setCodePhaseChips(100);
    v.setCodePhase(3);
    v.setCodePhaseUnit(cu);
    v.setGPSBit(1);
    v.setSearchWindow(10);
    v.setAzimuth(90);
    v.setElevation(45);
    v.setTow(1000);
    return v;
}

// The 0xEE fill makes a field that the conversion forgets to write stand out, where a zeroed
// record could pass by chance. Satellite 5 is expected as svid 4.
_ACQUISELEMENT encode(const Values& v, scalingFormat format, GNSS gnss, unsigned sat = 5)
{
    _ACQUISELEMENT out;
    std::memset(&out, 0xEE, sizeof out);
    WrapperTestAccess::setAssistanceData(&out, sat, v, format, gnss);
    return out;
}

// Returns the text of the refusal so that a test can compare it whole. Only std::runtime_error is
// caught; another exception type escapes and fails the test.
std::string refusal(const Values& v, scalingFormat format, GNSS gnss, _ACQUISELEMENT* out)
{
    try {
        WrapperTestAccess::setAssistanceData(out, 5, v, format, gnss);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

}  // namespace

TEST(AcquisitionScaling, RrlpGpsDopplerAndUncertaintyClasses)
{
    Values v = makeValues(Values::DOPPLER_MPS, Values::CODEPHASE_CHIPS);
    v.setDoppler0(100);  // 525.5 Hz, 210.2 steps of 2.5 Hz, floored
    _ACQUISELEMENT a = encode(v, RRLP_GPS, GPS);
    EXPECT_EQ(a.svid, 4);
    EXPECT_EQ(a.doppler0, 210);
    // An input of 0 gives 42, so the field carries an offset and a plain zero would be wrong.
    EXPECT_EQ(a.doppler1, 42);
    EXPECT_EQ(a.dopplerUncertaintyExtPresent, 1);
    EXPECT_EQ(a.dopplerUncertaintyExt, 0);
    EXPECT_EQ(a.dopplerUncertainty, 0);
    EXPECT_EQ(a.codePhase, 100);
    EXPECT_EQ(a.intCodePhase, 3);
    EXPECT_EQ(a.gpsBitNumber, 1);
    EXPECT_EQ(a.codePhaseSearchWindow, 6);  // 10 chips: bound 12
    // 90 / 11.25 = 8 here, and 45 / 11.25 = 4 for the elevation below.
    EXPECT_EQ(a.azimuth, 8);
    EXPECT_EQ(a.elevation, 4);

    struct Case {
        double uncertainty;
        int extPresent, ext, index;
    };
    // Uncertainties in m/s. A row has an extended class (50, 110), a plain index (20, 2) or
    // neither (-1, 121); ext holds 4 wherever no extended class is present.
    const Case cases[] = {{50, 1, 0, 0}, {20, 0, 4, 1}, {-1, 0, 4, 0}, {110, 1, 3, 0}, {121, 0, 4, 0}, {2, 0, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uncertainty);
        v.setDopplerUncertainty(c.uncertainty);
        a = encode(v, RRLP_GPS, GPS);
        EXPECT_EQ(a.dopplerUncertaintyExtPresent, c.extPresent);
        EXPECT_EQ(a.dopplerUncertaintyExt, c.ext);
        EXPECT_EQ(a.dopplerUncertainty, c.index);
    }

    // Hz classes: 250 Hz is class 0.
    Values hz = makeValues(Values::DOPPLER_HZ, Values::CODEPHASE_CHIPS);
    hz.setDopplerUncertainty(250);
    hz.setDoppler0(-6000);  // -2400 steps, clamped to -2048
    a = encode(hz, RRLP_GPS, GPS);
    EXPECT_EQ(a.dopplerUncertaintyExt, 0);
    EXPECT_EQ(a.doppler0, -2048);
}

TEST(AcquisitionScaling, CodePhaseReaching1023SetsBothFlags)
{
    Values v = makeValues(Values::DOPPLER_HZ, Values::CODEPHASE_CHIPS);
    // 1022.7 is nearest to 1023, which the field does not take: it stays at 1022 and the flags
    // tell of the extra chip. 1022.4 rounds down and leaves both flags clear.
    v.setCodePhaseChips(1022.7);
    const _ACQUISELEMENT a = encode(v, RRLP_GPS, GPS);
    EXPECT_EQ(a.codePhase, 1022);
    EXPECT_EQ(a.codePhase1023, 1);
    EXPECT_EQ(a.codePhase1023Present, 1);
    v.setCodePhaseChips(1022.4);
    const _ACQUISELEMENT b = encode(v, RRLP_GPS, GPS);
    EXPECT_EQ(b.codePhase1023, 0);
    EXPECT_EQ(b.codePhase1023Present, 0);
}

TEST(AcquisitionScaling, RrlpGpsInMillisecondsUsesTheTimeOfWeek)
{
    Values v = makeValues(Values::DOPPLER_HZ, Values::CODEPHASE_MS);
    v.setCodePhaseChips(0.25);  // (1 - 0.25) * 1022
    v.setTow(1047);
    v.setCodePhase(5);        // 1042 ms: 2 ms into the bit, bit 52 mod 4 = 0
    v.setSearchWindow(0.01);  // 10.23 chips
    const _ACQUISELEMENT a = encode(v, RRLP_GPS, GPS);
    EXPECT_EQ(a.codePhase, 767);  // 766.5 rounded half up
    EXPECT_EQ(a.intCodePhase, 2);
    // makeValues set bit 1, so the 0 shows that the number comes from the time of week and not
    // from the stored bit.
    EXPECT_EQ(a.gpsBitNumber, 0);
    EXPECT_EQ(a.codePhaseSearchWindow, 6);
}

TEST(AcquisitionScaling, GanssAndLppEncodings)
{
    // GANSS for Galileo: steps 0.5 m/s, 2^-10 ms, integer code phase mod 128.
    Values gal = makeValues(Values::DOPPLER_MPS, Values::CODEPHASE_MS);
    gal.setDoppler0(100);
    gal.setCodePhaseChips(0.5);
    gal.setCodePhase(130);
    gal.setSearchWindow(0.0021);
    _ACQUISELEMENT a = encode(gal, RRLP_GANSS, GAL);
    // 100 m/s / 0.5 = 200. Below, 0.5 ms * 1024 = 512, 130 - 128 = 2, and the window of 0.0021 ms
    // lies just past the 0.002 bound of class 1.
    EXPECT_EQ(a.doppler0, 200);
    EXPECT_EQ(a.codePhase, 512);
    EXPECT_EQ(a.intCodePhase, 2);
    EXPECT_EQ(a.codePhaseSearchWindow, 2);
    EXPECT_EQ(a.azimuth, 8);

    // LPP for BeiDou (C value 4) is accepted; azimuth 359 deg gives 511.
    gal.setAzimuth(359);
    a = encode(gal, LPP_GNSS, BDS);
    // Steps of 360 / 512 deg: 359 deg is 510.6 steps, rounded to 511, and an elevation of 45 deg
    // is exactly 64.
    EXPECT_EQ(a.azimuth, 511);
    EXPECT_EQ(a.elevation, 64);

    // LPP for GPS in chips: integer code phase from the time of week mod 80 and the bit.
    Values gps = makeValues(Values::DOPPLER_HZ, Values::CODEPHASE_CHIPS);
    gps.setTow(1000);  // mod 80 = 40
    gps.setGPSBit(0);
    gps.setCodePhase(3);
    gps.setCodePhaseChips(1023);  // c = 0: one more whole millisecond
    gps.setDoppler0(1000);        // Hz, 190.29 m/s
    a = encode(gps, LPP_GNSS, GPS);
    EXPECT_EQ(a.intCodePhase, 118);
    EXPECT_EQ(a.codePhase, 0);
    // 190.29 m/s is 380.6 steps of 0.5 m/s, rounded to 381.
    EXPECT_EQ(a.doppler0, 381);
}

TEST(AcquisitionScaling, RefusalsLeaveTheRecordUntouched)
{
    const Values v = makeValues(Values::DOPPLER_HZ, Values::CODEPHASE_CHIPS);
    Values gap = v;
    gap.setTow(1010);  // mod 80 = 50: no row of the table
    struct Case {
        const Values* values;
        // An int rather than the enum, so that the table can hold 7, a format that does not exist.
        int format;
        GNSS gnss;
        const char* text;
    };
    const Case cases[] = {
        {&v, RRLP_GANSS, GPS,
         "[Wrapper::setAssistanceData] Conversion GPS to RRLP_GANSS not supported, since it does not make sense to "
         "send GPS infos in a GANSS element."},
        {&v, RRLP_GPS, GAL, "[Wrapper::setAssistanceData] Only GPS can be handed over in scaling Format RRLP_GPS."},
        {&v, LPP_GNSS, static_cast<GNSS>(3), "[Wrapper::setAssistanceData] gnss_id not supported!"},
        {&v, 7, GPS,
         "[Wrapper::setAssistanceData] scalingFormat 7 not supported! Supported values: RRLP_GPS, RRLP_GANSS, "
         "LPP_GNSS"},
        {&gap, LPP_GNSS, GPS,
         "[Wrapper::setAssistanceData] no integer code phase for time of week mod 80 = 50 and GPS bit 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        _ACQUISELEMENT out;
        std::memset(&out, 0xEE, sizeof out);
        _ACQUISELEMENT before = out;
        EXPECT_EQ(refusal(*c.values, static_cast<scalingFormat>(c.format), c.gnss, &out), c.text);
        // Compares bytes, so a field written before the refusal is noticed even if the text is
        // right.
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    }
    // An unset field is refused rather than converted.
    Values unset = v;
    // The largest double stands for an unset field; the message must name the field concerned.
    unset.setGPSBit(std::numeric_limits<double>::max());
    _ACQUISELEMENT out{};
    EXPECT_EQ(refusal(unset, RRLP_GPS, GPS, &out), "[Wrapper::setAssistanceData] gps_bit has no usable value");
}

TEST(AcquisitionScaling, SearchWindowTables)
{
    struct Case {
        double window;
        std::int64_t index;
    };
    // A bound belongs to its own class: 192 is still 14, and 200 falls into the last one. NaN is
    // put in the last class too, not the narrowest.
    for (const Case& c : {Case{1.0, 0}, Case{1.5, 1}, Case{192, 14}, Case{200, 15}, Case{0, 0}, Case{NAN, 15}}) {
        SCOPED_TRACE(c.window);
        EXPECT_EQ(Wrapper::setCodePhaseSearchWindow(c.window), c.index);
    }
    // The same rules for windows in milliseconds: 0.002 is still class 1, 0.0021 is class 2, and
    // anything past 1.0, or NaN, gets 26.
    for (const Case& c :
         {Case{0.002, 1}, Case{0.0021, 2}, Case{0.2, 13}, Case{1.0, 25}, Case{1.2, 26}, Case{NAN, 26}}) {
        SCOPED_TRACE(c.window);
        EXPECT_EQ(Wrapper::setCodePhaseSearchWindowGANSS(c.window), c.index);
    }
}
