// User-plane (SUPL) settings of the GNSS database: each set writes the SUPL record of
// LppGlobalParams and caches what the record holds afterwards; each query answers the cache.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

#include <array>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;

// Hands out a reference into the shared LppGlobalParams instance, not a copy to write back. The
// setters below call it while holding m_settingsLock, and a new caller must do the same.
Uplane::SUPL_Settings& Supl()
{
    return LppGlobalParams::instance().getSUPL_Settings();
}

// The index is cast to Uplane::InitiationMethod and back, so the order must match that enum:
// "UDP_PUSH" travels as 2, "MT_SMS" as 4.
constexpr std::array<const char*, 6> kInitiationMethods = {
    "WAP_PUSH_OVER_SG", "WAP_PUSH_OVER_IMS", "UDP_PUSH", "SIP_PUSH", "MT_SMS", "MT_SMS_IMS"};

// Indexed by Uplane::PositioningModes, from "agpsSETassisted" at 0 to "ver2_sessioninfoquery" at
// 16. An entry inserted in the middle would shift the meaning of each number after it.
constexpr std::array<const char*, 17> kPositioningModes = {"agpsSETassisted",
                                                           "agpsSETbased",
                                                           "agpsSETassistedpref",
                                                           "agpsSETbasedpref",
                                                           "autonomousGPS",
                                                           "aFLT",
                                                           "eCID",
                                                           "eOTD",
                                                           "oTDOA",
                                                           "noPosition",
                                                           "ver2_historicalDataRetrieval",
                                                           "ver2_agnssSETassisted",
                                                           "ver2_agnssSETbased",
                                                           "ver2_agnssSETassistedpref",
                                                           "ver2_agnssSETbasedpre",
                                                           "ver2_autonomousGNSS",
                                                           "ver2_sessioninfoquery"};

// The index doubles as the Uplane::Gnss_ID value, so GLONASS is sent as 5 and BEIDOU as 6.
constexpr std::array<const char*, 7> kTechnologies = {"GPS",  "GALILEO", "SBAS",  "MODERNIZED_GPS",
                                                      "QZSS", "GLONASS", "BEIDOU"};

// The index of the exact, case-sensitive match, else the cached value unchanged.
template <std::size_t N>
std::uint32_t Lookup(const std::array<const char*, N>& table, const std::string& text, std::uint32_t cached)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == table[i]) {
            return static_cast<std::uint32_t>(i);
        }
    }
    // Unknown text is not an error to the setters: they write the cached index to the record once
    // more and still return true.
    return cached;
}

// Guards the table access, because the cached number is read back from the record and may lie
// outside the table. An enum value of -1, for example, is cached as 4294967295 and yields the
// fallback text instead of a read past the end.
template <std::size_t N>
std::string NameOf(const std::array<const char*, N>& table, std::uint32_t value, const char* outside)
{
    return value < N ? table[value] : outside;
}

}  // namespace

bool CGnssDatabase::GetSuplSsl()
{
    Locker hold(&m_settingsLock, true);
    return m_suplSsl;
}
bool CGnssDatabase::GetSuplEmergency()
{
    Locker hold(&m_settingsLock, true);
    return m_suplEmergency;
}

// The pattern shared by the setters here: check, cache, write the record, then cache what the
// record returns. A value of 2 is refused before the cache or the record changes, so the previous
// flag survives.
bool CGnssDatabase::SetSuplSsl(std::uint32_t value, std::int16_t& error)
{
    Locker hold(&m_settingsLock, true);
    if (value > 1) {
        error = -222;
        return false;
    }
    m_suplSsl = value != 0;
    Supl().setSsl(m_suplSsl);
    m_suplSsl = Supl().getSsl();
    return true;
}

bool CGnssDatabase::SetSuplEmergency(std::uint32_t value, std::int16_t& error)
{
    Locker hold(&m_settingsLock, true);
    if (value > 1) {
        error = -222;
        return false;
    }
    m_suplEmergency = value != 0;
    Supl().setEmergency(m_suplEmergency);
    // The query answers from this member, so it must be refreshed after the write to report the
    // value the record holds.
    m_suplEmergency = Supl().getEmergency();
    return true;
}

std::string CGnssDatabase::GetSuplMessageInitiator()
{
    Locker hold(&m_settingsLock, true);
    // Only 1 reads as UEINit; every other number the record may return reads as NETWorkinit.
    return m_suplMessageInitiator == 1 ? "UEINit" : "NETWorkinit";
}

bool CGnssDatabase::SetSuplMessageInitiator(std::uint32_t id, std::int16_t& error)
{
    if (id > 1000) {
        error = -222;
        return false;
    }
    Locker hold(&m_settingsLock, true);
    // Id 9 selects initiator 1 and each other id up to 1000 selects 0. With 9, the record gets 1,
    // and once it returns 1 the query answers UEINit; with 10 it gets 0.
    m_suplMessageInitiator = id == 9 ? 1u : 0u;
    Supl().setMessageInitiator(static_cast<Uplane::MessageInitiator>(m_suplMessageInitiator));
    m_suplMessageInitiator = static_cast<std::uint32_t>(Supl().getMessageInitiator());
    return true;
}

std::string CGnssDatabase::GetSuplIpVersion()
{
    Locker hold(&m_settingsLock, true);
    return m_suplIpVersion == 1 ? "IPV6" : "IPV4";
}

bool CGnssDatabase::SetSuplIpVersion(std::uint32_t id, std::int16_t& error)
{
    // The limit applies to the id, not to an IP version number: 1000 still passes and selects 0
    // below, while 1001 is refused with the cache unchanged.
    if (id > 1000) {
        error = -222;
        return false;
    }
    Locker hold(&m_settingsLock, true);
    // Id 11 selects 1, which the query reports as IPV6; another accepted id selects 0, reported as
    // IPV4.
    m_suplIpVersion = id == 11 ? 1u : 0u;
    Supl().setIpVersion(static_cast<Uplane::IP_Version>(m_suplIpVersion));
    m_suplIpVersion = static_cast<std::uint32_t>(Supl().getIpVersion());
    return true;
}

std::string CGnssDatabase::GetSuplInitiationMethod()
{
    Locker hold(&m_settingsLock, true);
    return NameOf(kInitiationMethods, m_suplInitiationMethod.load(), "UDP_PUSH");
}

// Clears the error first, as no path here fails. With "SIP_PUSH" the lookup gives 3, which is
// written and read back; "sip_push" differs in case, so a cached 2 stays 2.
bool CGnssDatabase::SetSuplInitiationMethod(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    m_suplInitiationMethod = Lookup(kInitiationMethods, text, m_suplInitiationMethod.load());
    Supl().setInitiationMethod(static_cast<Uplane::InitiationMethod>(m_suplInitiationMethod.load()));
    m_suplInitiationMethod = static_cast<std::uint32_t>(Supl().getInitiationMethod());
    return true;
}

std::string CGnssDatabase::GetSuplPositioningModes()
{
    Locker hold(&m_settingsLock, true);
    // The fallback is the text of entry 1, so a mode outside the table cannot be told from a real
    // "agpsSETbased" in the reply.
    return NameOf(kPositioningModes, m_suplPositioningMode, "agpsSETbased");
}

bool CGnssDatabase::SetSuplPositioningModes(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    m_suplPositioningMode = Lookup(kPositioningModes, text, m_suplPositioningMode);
    Supl().setPositioningModes(static_cast<Uplane::PositioningModes>(m_suplPositioningMode));
    m_suplPositioningMode = static_cast<std::uint32_t>(Supl().getPositioningModes());
    return true;
}

std::string CGnssDatabase::GetSuplPositioningTechnology()
{
    Locker hold(&m_settingsLock, true);
    return NameOf(kTechnologies, m_suplPositioningTechnology, "GPS");
}

bool CGnssDatabase::SetSuplPositioningTechnology(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    // The old index goes in as the fallback, so the lookup must run before the member is
    // overwritten. "QZSS" gives 4; "Qzss" keeps the earlier technology.
    m_suplPositioningTechnology = Lookup(kTechnologies, text, m_suplPositioningTechnology);
    Supl().setPositioningTechnology(static_cast<Uplane::Gnss_ID>(m_suplPositioningTechnology));
    m_suplPositioningTechnology = static_cast<std::uint32_t>(Supl().getPositioningTechnology());
    return true;
}

std::string CGnssDatabase::GetSuplSlpAddress()
{
    Locker hold(&m_settingsLock, true);
    return m_slpAddress;
}
std::string CGnssDatabase::GetSuplUeAddress()
{
    Locker hold(&m_settingsLock, true);
    return m_ueAddress;
}
std::string CGnssDatabase::GetSuplEslpFqdn()
{
    Locker hold(&m_settingsLock, true);
    return m_eslpFqdn;
}
std::string CGnssDatabase::GetSuplSlpFqdn()
{
    Locker hold(&m_settingsLock, true);
    return m_slpFqdn;
}

// Accepts the text as it comes, with no format check, and clears the error. The query later
// returns the record's form of the address rather than the caller's.
bool CGnssDatabase::SetSuplSlpAddress(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    m_slpAddress = std::move(text);
    // Pass the member from here on: the text argument has been moved from and its content is no
    // longer defined.
    Supl().setSLP_Address(m_slpAddress);
    m_slpAddress = Supl().getSLP_Address();
    return true;
}

bool CGnssDatabase::SetSuplUeAddress(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    m_ueAddress = std::move(text);
    Supl().setUE_Address(m_ueAddress);
    m_ueAddress = Supl().getUE_Address();
    return true;
}

bool CGnssDatabase::SetSuplEslpFqdn(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    m_eslpFqdn = std::move(text);
    Supl().setESLP_FQDN(m_eslpFqdn);
    // Replaces the caller's text with the record's, so a name altered on the way in shows up in
    // the next query.
    m_eslpFqdn = Supl().getESLP_FQDN();
    return true;
}

bool CGnssDatabase::SetSuplSlpFqdn(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    m_slpFqdn = std::move(text);
    Supl().setSLP_FQDN(m_slpFqdn);
    m_slpFqdn = Supl().getSLP_FQDN();
    return true;
}

std::uint32_t CGnssDatabase::GetSuplSlpPort()
{
    Locker hold(&m_settingsLock, true);
    return m_slpPort;
}

// The record takes the port as an int, hence the casts in both directions: 7275 goes in as an int
// and is cached as unsigned again. The error argument is never written, so the caller's value
// stays as it was.
bool CGnssDatabase::SetSuplSlpPort(std::uint32_t port, std::int16_t& /*error*/)
{
    Locker hold(&m_settingsLock, true);
    m_slpPort = port;
    Supl().setSlpPortNumber(static_cast<int>(m_slpPort));
    m_slpPort = static_cast<std::uint32_t>(Supl().getSlpPortNumber());
    return true;
}

}  // namespace Taviron
