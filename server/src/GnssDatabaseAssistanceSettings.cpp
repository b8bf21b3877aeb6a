// Assistance and positioning configuration of the GNSS database: forced assistance, the
// positioning-method mask, call-flow information, the calculation method, CSV parsing, the
// control-plane transport and the assistance-data files. Nothing here is cached: every query
// reads LppGlobalParams afresh.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

#include <sstream>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;

// Returns the live shared instance, not a copy, and takes no lock. The methods below lock
// m_settingsLock before they call it, and new ones have to do the same.
LppGlobalParams& Params()
{
    return LppGlobalParams::instance();
}

// Plain case-sensitive substring search, so a word is also found inside a longer one: "OTDOA" is
// found in "NBIOTOTDOA". The callers' order of tests depends on this.
bool Has(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// 1 when the "_OFF" token is present, else 2 for the "_ON" token, else 0: off wins.
forceMode TokenState(const std::string& text, const char* on, const char* off)
{
    if (Has(text, off)) {
        return FORCE_OFF;
    }
    return Has(text, on) ? FORCE_ON : FORCE_NONE;
}

// FORCE_NONE adds nothing, so an element that is not forced is simply missing from the answer.
void AppendForced(std::string& out, const char* name, forceMode state)
{
    if (state == FORCE_ON) {
        out.append(name).append(": ON;");
    } else if (state == FORCE_OFF) {
        out.append(name).append(": OFF;");
    }
}

// Bits of the positioning-method mask kept in LppGlobalParams. They are not the bits that
// MethodOfMask expects: WLAN is 0x20000 here but 32 there, so the two masks must not be mixed.
constexpr std::uint32_t kOtdoaBit = 0x1;
constexpr std::uint32_t kEcidBit = 0x4;
constexpr std::uint32_t kBtBit = 0x40;
constexpr std::uint32_t kWlanBit = 0x20000;

// The calculation method of a word mask (bits: 1 OTDOA, 2 GNSS, 4 ECID, 8 ECID+RSRP,
// 16 ECID+RSRQ, 32 WLAN, 64 BT, 128 TBS, 256 HYBRIDIZED, 0x200000 NBIOTOTDOA).
LbsCommon::PositioningMethods MethodOfMask(std::uint32_t mask)
{
    if ((mask & 0x18u) != 0) {
        // "ECID+RSRP" and "ECID+RSRQ" contain "ECID": that ECID is part of the longer word.
        switch (mask & ~kEcidBit) {
        case 8:
        case 16: return static_cast<LbsCommon::PositioningMethods>(2);
        case 10:
        case 18: return static_cast<LbsCommon::PositioningMethods>(4);
        case 11:
        case 19: return static_cast<LbsCommon::PositioningMethods>(5);
        case 0x20000Au:
        case 0x200012u: return static_cast<LbsCommon::PositioningMethods>(5);
        default: return static_cast<LbsCommon::PositioningMethods>(0);
        }
    }
    int method = 0;
    // Exact combinations, not single bits: GNSS with ECID is 2 + 4 = 6 and gives method 4. An
    // empty mask gives 8, the "None" of the query. NBIOTOTDOA shares the results of OTDOA, so
    // 0x200002 gives 3 just as mask 3 does.
    switch (mask) {
    case 0: method = 8; break;
    case 1: method = 1; break;
    case 2: method = 0; break;
    case 3: method = 3; break;
    case 4: method = 2; break;
    case 5: method = 6; break;
    case 6: method = 4; break;
    case 7: method = 5; break;
    case 32: method = 7; break;
    case 0x200000u: method = 1; break;
    case 0x200002u: method = 3; break;
    case 0x200004u: method = 6; break;
    case 0x200006u: method = 5; break;
    default: method = 0; break;
    }
    return static_cast<LbsCommon::PositioningMethods>(method);
}

}  // namespace

// Builds one line with the four system headers, which appear even when nothing is forced. With
// navigation data forced on for GPS alone the answer starts "GPS: NAV: ON; GAL: ". Some words
// differ from those SetForcedAssistance reads (NAV for EPH, ALMANAC for ALM, TIMEMOD for TIME), so
// the answer cannot be sent back as a command.
std::string CGnssDatabase::GetForcedAssistance()
{
    Locker hold(&m_settingsLock, true);
    const LppGlobalParams& p = Params();
    struct System {
        const char* header;
        LbsCommon::Gnss_ID id;
    };
    static constexpr System kSystems[] = {
        {"GPS: ", LbsCommon::GPS},
        {" GAL: ", LbsCommon::GALILEO},
        {" GLO: ", LbsCommon::GLONASS},
        {" BDS: ", LbsCommon::BEIDOU},
    };
    std::string out;
    for (const System& system : kSystems) {
        out += system.header;
        AppendForced(out, "ALMANAC", p.isAlmanacForced(system.id));
        AppendForced(out, "NAV", p.isNavModelForced(system.id));
        AppendForced(out, "ACQ", p.isAcqAssistForced(system.id));
        AppendForced(out, "IONO", p.isIonoModelForced(system.id));
        AppendForced(out, "UTC", p.isUtcModelForced(system.id));
        AppendForced(out, "AUX", p.isAuxInfoForced(system.id));
        AppendForced(out, "REFT", p.isRefTimeForced(system.id));
        AppendForced(out, "REFL", p.isRefLocForced(system.id));
        AppendForced(out, "TIMEMOD", p.isTimeModelForced(system.id));
    }
    return out;
}

// Handles one target per call: either the assistance elements of one satellite system or the bit
// of one technology. Empty text is refused with -222 before anything is read or changed; text that
// names no known target changes nothing and still returns true.
bool CGnssDatabase::SetForcedAssistance(std::string text, std::int16_t& error)
{
    if (text.empty()) {
        error = -222;
        return false;
    }
    Locker hold(&m_settingsLock, true);
    LppGlobalParams& p = Params();
    std::uint32_t mask = p.getPositioningMethod();

    // The structure is filled completely before the target is known. An element the text does not
    // mention is passed as FORCE_NONE, and one with both tokens as FORCE_OFF.
    assistElements elements;
    elements.navModel = TokenState(text, "EPH_ON", "EPH_OFF");
    elements.ionoModel = TokenState(text, "IONO_ON", "IONO_OFF");
    elements.acqAssist = TokenState(text, "ACQ_ON", "ACQ_OFF");
    elements.utcModel = TokenState(text, "UTC_ON", "UTC_OFF");
    elements.refTime = TokenState(text, "REFT_ON", "REFT_OFF");
    elements.refLoc = TokenState(text, "REFL_ON", "REFL_OFF");
    elements.timeModel = TokenState(text, "TIME_ON", "TIME_OFF");
    elements.auxInfo = TokenState(text, "AUX_ON", "AUX_OFF");
    elements.almanac = TokenState(text, "ALM_ON", "ALM_OFF");

    // The first name found wins: a text with both GPS and GLO reaches the GPS elements alone.
    if (Has(text, "GPS")) {
        p.setGpsAssistElements(elements);
    } else if (Has(text, "GLO")) {
        p.setGloAssistElements(elements);
    } else if (Has(text, "GAL")) {
        p.setGalAssistElements(elements);
    } else if (Has(text, "BDS")) {
        p.setBdsAssistElements(elements);
    } else if (Has(text, "SBAS")) {
        p.setSbasAssistElements(elements);
    } else if (Has(text, "QZSS")) {
        p.setQzssAssistElements(elements);
    } else if (Has(text, "MOD")) {
        p.setMGpsAssistElements(elements);
    } else {
        // A technology switch: on or off changes that technology's own bit only.
        std::uint32_t bit = 0;
        if (Has(text, "WLAN")) {
            bit = kWlanBit;
        } else if (Has(text, "OTDOA")) {
            bit = kOtdoaBit;
        } else if (Has(text, "BT")) {
            bit = kBtBit;
        } else if (Has(text, "ECID")) {
            bit = kEcidBit;
        }
        if (bit != 0) {
            // With mask 0x2, "WLAN_ON" gives 0x20002 and "WLAN_OFF" leads back to 0x2. Text
            // without "ON" clears the bit.
            mask = Has(text, "ON") ? (mask | bit) : (mask & ~bit);
        }
    }
    // Reached by the satellite-system branches as well, which write back the mask as it was read
    // above.
    p.setPositioningMethod(mask);
    return true;
}

// Turns the mask into words, each followed by a comma, in the order of the table and not of the
// bits. Mask 0x20006 gives "GNSS,ECID,WLAN,"; a zero mask gives an empty string.
std::string CGnssDatabase::GetLbsPositioningMethod()
{
    Locker hold(&m_settingsLock, true);
    const std::uint32_t mask = Params().getPositioningMethod();
    struct Word {
        std::uint32_t bits;
        const char* text;
    };
    // Several bits can stand for one word. A single one of them is enough, and the word appears
    // once even if more are set.
    static constexpr Word kWords[] = {
        {0x2, "GNSS,"},
        {0x1, "OTDOA,"},
        {0x200000, "NBIOTOTDOA,"},
        {0x4, "ECID,"},
        {0x20 | 0x1000 | 0x20000, "WLAN,"},
        {0x40 | 0x2000, "BT,"},
        {0x8, "ECID_RSRP,"},
        {0x10, "ECID_RSRQ,"},
        {0x80 | 0x4000, "TBS,"},
        {0x100 | 0x100000, "HYBRIDIZED,"},
        {0x200, "LPPE,"},
        {0x800 | 0x10000, "BTLE,"},
        {0x400 | 0x8000, "BARO,"},
    };
    std::string out;
    for (const Word& word : kWords) {
        if ((mask & word.bits) != 0) {
            out += word.text;
        }
    }
    return out;
}

// Passes the call-flow text to the shared parameters, reads the resulting message list back and
// takes the overall response time from it. The text is also kept in m_callFlowText, which a reset
// clears. Empty text is refused with -222.
bool CGnssDatabase::SetLbsPositioningMethod(std::string callFlow, std::int16_t& error)
{
    if (callFlow.empty()) {
        error = -222;
        return false;
    }
    Locker hold(&m_settingsLock, true);
    m_callFlowText = callFlow;
    Log(m_callFlowText);
    LppGlobalParams& p = Params();
    p.SetLbsCallFlowMethodInfo(callFlow);
    // Taken after the text has been handed over, and as a copy, so the loop below does not depend
    // on later changes to the parameters.
    const t_CallFlowMethodList list = p.GetCallFlowMsgInfoList();

    std::ostringstream report;
    report << "Response Time is = " << list.responseTime << '\n';
    p.setResponseTime(list.responseTime);
    report << " Number of Requested Technology = " << list.msgInfoList.size() << '\n';
    int assistanceCount = 0;
    for (const t_CallFlowMsgInfo& info : list.msgInfoList) {
        report << "TransitionId = " << info.transitionId << '\n'
               << "ResponseTime = " << info.responseTime << '\n'
               << "EarlyResponseTime= " << info.earlyResponseTime << '\n'
               << "Technology= " << info.technology << '\n';
        // Counts messages that carry assistance data; an entry that names both kinds counts once.
        // The local counter is for the report, the call advances the count in the shared
        // parameters.
        if (Has(info.technology, "GNSSASTDATA") || Has(info.technology, "OTDOAASTDATA")) {
            p.incrementAndSetAsstDataCount();
            ++assistanceCount;
        }
    }
    report << "AsstData Count= " << assistanceCount << '\n';
    Log(report.str());
    return true;
}

// Collects the words of the text in a mask and stores the one method that MethodOfMask derives
// from it. "GNSS,OTDOA" gives 2 + 1 = 3 and reads back as "GNSS_oTDOA,"; empty text gives mask 0
// and reads back as "None,".
bool CGnssDatabase::SetLbsPositionCalculationMethod(std::string text)
{
    Locker hold(&m_settingsLock, true);
    LppGlobalParams& p = Params();
    p.clearLbsPositionCalculationMethod();
    std::uint32_t mask = 0;
    // The longer word is tested first because it contains "OTDOA"; in the other order an
    // NBIOTOTDOA text would set the OTDOA bit.
    if (Has(text, "NBIOTOTDOA")) {
        mask |= 0x200000u;
    } else if (Has(text, "OTDOA")) {
        mask |= 1u;
    }
    if (Has(text, "GNSS"))
        mask |= 2u;
    if (Has(text, "ECID"))
        mask |= 4u;
    // A text with "ECID+RSRP" has already set the ECID bit above, so the mask holds 4 + 8 = 12;
    // MethodOfMask removes the 4 again.
    if (Has(text, "ECID+RSRP"))
        mask |= 8u;
    if (Has(text, "ECID+RSRQ"))
        mask |= 16u;
    if (Has(text, "WLAN"))
        mask |= 32u;
    if (Has(text, "BT"))
        mask |= 64u;
    if (Has(text, "TBS"))
        mask |= 128u;
    if (Has(text, "HYBRIDIZED"))
        mask |= 256u;
    p.setLbsPositionCalculationMethod(MethodOfMask(mask));
    return true;
}

// Lists the stored methods in their stored order, each followed by a comma. The numbers are those
// MethodOfMask returns; 0 has no case of its own and is covered by the default, "GNSS,".
std::string CGnssDatabase::GetLbsPositionCalculationMethods()
{
    Locker hold(&m_settingsLock, true);
    std::string out;
    for (LbsCommon::PositioningMethods method : Params().getLbsPositionCalculationMethods()) {
        switch (static_cast<int>(method)) {
        case 1: out += "oTDOA,"; break;
        case 2: out += "eCID,"; break;
        case 3: out += "GNSS_oTDOA,"; break;
        case 4: out += "GNSS_eCID,"; break;
        case 5: out += "GNSS_oTDOA_eCID,"; break;
        case 6: out += "oTDOA_eCID,"; break;
        case 7: out += "WLAN,"; break;
        case 8: out += "None,"; break;
        default: out += "GNSS,"; break;
        }
    }
    return out;
}

std::string CGnssDatabase::GetCsvParsingMode()
{
    Locker hold(&m_settingsLock, true);
    switch (Params().getCsvParsingMode()) {
    case LbsCommon::PARSING_DUAL: return "DUAL";
    case LbsCommon::PARSING_OFF: return "OFF";
    default: return "PARSE";
    }
}

// Takes the first word found, in the order DUAL, PARSE, OFF. A text with none of them keeps the
// present mode and returns true all the same.
bool CGnssDatabase::SetCsvParsingMode(std::string text)
{
    Locker hold(&m_settingsLock, true);
    LppGlobalParams& p = Params();
    if (Has(text, "DUAL")) {
        p.setCsvParsingMode(LbsCommon::PARSING_DUAL);
    } else if (Has(text, "PARSE")) {
        p.setCsvParsingMode(LbsCommon::PARSING_PARSE);
    } else if (Has(text, "OFF")) {
        p.setCsvParsingMode(LbsCommon::PARSING_OFF);
    }
    return true;
}

std::string CGnssDatabase::GetCplTransportMethod()
{
    Locker hold(&m_settingsLock, true);
    return Params().useSAP() ? "SAP" : "SCPI";
}

void CGnssDatabase::SetCplTransportMethod(std::string text)
{
    Locker hold(&m_settingsLock, true);
    // Unlike the other settings, this compares the whole text. Empty text, "SAP" and "Sap" select
    // SAP; any other spelling, "sap" included, selects SCPI.
    Params().useSAP(text.empty() || text == "SAP" || text == "Sap");
}

// Stores the text as it is: the files are neither split nor opened here, so a wrong name is not
// noticed at this point and error stays 0.
bool CGnssDatabase::SetGnssAssistanceDataFiles(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    Params().setGnssAssistanceDataFiles(text);
    return true;
}

std::string CGnssDatabase::GetGnssAssistanceDataFiles()
{
    Locker hold(&m_settingsLock, true);
    return Params().getGnssAssistanceDataFiles();
}

}  // namespace Taviron
