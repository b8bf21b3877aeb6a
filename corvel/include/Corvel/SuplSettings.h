#pragma once
// User-plane (SUPL) connection and session settings of a location session, with the
// enumerations of OMA SUPL 2.0 that they use. A plain value class: not thread-safe; the
// session parameters that hold it are written under their owner's lock.

#include <cstdint>
#include <string>

namespace Uplane {

enum MessageInitiator : std::int32_t { NetworkInitiated = 0, UeInitiated = 1 };

enum InitiationMethod : std::int32_t {
    WAP_PUSH_OVER_SG = 0,
    WAP_PUSH_OVER_IMS = 1,
    UDP_PUSH = 2,
    SIP_PUSH = 3,
    MT_SMS = 4,
    MT_SMS_IMS = 5
};

enum IP_Version : std::int32_t { IPV4 = 0, IPV6 = 1 };

// Positioning methods of OMA SUPL 2.0 in their standard order.
enum PositioningModes : std::int32_t {
    agpsSETassisted = 0,
    agpsSETbased = 1,
    agpsSETassistedpref = 2,
    agpsSETbasedpref = 3,
    autonomousGPS = 4,
    aFLT = 5,
    eCID = 6,
    eOTD = 7,
    oTDOA = 8,
    noPosition = 9,
    ver2_historicalDataRetrieval = 10,
    ver2_agnssSETassisted = 11,
    ver2_agnssSETbased = 12,
    ver2_agnssSETassistedpref = 13,
    ver2_agnssSETbasedpre = 14,
    ver2_autonomousGNSS = 15,
    ver2_sessioninfoquery = 16
};

// GNSS positioning technologies of OMA SUPL 2.0; numbered unlike LbsCommon::Gnss_ID.
enum Gnss_ID : std::int32_t { GPS = 0, GALILEO = 1, SBAS = 2, MODERNIZED_GPS = 3, QZSS = 4, GLONASS = 5, BEIDOU = 6 };

class SUPL_Settings {
public:
    bool getSsl() const { return m_ssl; }
    void setSsl(bool value) { m_ssl = value; }
    bool getEmergency() const { return m_emergency; }
    void setEmergency(bool value) { m_emergency = value; }

    std::string getSLP_Address() const { return m_slpAddress; }
    void setSLP_Address(std::string value) { m_slpAddress = std::move(value); }
    std::string getUE_Address() const { return m_ueAddress; }
    void setUE_Address(std::string value) { m_ueAddress = std::move(value); }
    std::string getSLP_FQDN() const { return m_slpFqdn; }
    void setSLP_FQDN(std::string value) { m_slpFqdn = std::move(value); }
    std::string getESLP_FQDN() const { return m_eslpFqdn; }
    void setESLP_FQDN(std::string value) { m_eslpFqdn = std::move(value); }

    MessageInitiator getMessageInitiator() const { return m_messageInitiator; }
    void setMessageInitiator(MessageInitiator value) { m_messageInitiator = value; }
    InitiationMethod getInitiationMethod() const { return m_initiationMethod; }
    void setInitiationMethod(InitiationMethod value) { m_initiationMethod = value; }
    IP_Version getIpVersion() const { return m_ipVersion; }
    void setIpVersion(IP_Version value) { m_ipVersion = value; }
    PositioningModes getPositioningModes() const { return m_positioningModes; }
    void setPositioningModes(PositioningModes value) { m_positioningModes = value; }
    Gnss_ID getPositioningTechnology() const { return m_positioningTechnology; }
    void setPositioningTechnology(Gnss_ID value) { m_positioningTechnology = value; }
    int getSlpPortNumber() const { return m_slpPortNumber; }
    void setSlpPortNumber(int value) { m_slpPortNumber = value; }

private:
    bool m_ssl = false;                                      // secure connection to the SLP
    bool m_emergency = false;                                // emergency session
    std::string m_slpAddress;                                // SLP address
    std::string m_ueAddress;                                 // device's IP address
    std::string m_slpFqdn;                                   // SLP host name
    std::string m_eslpFqdn;                                  // emergency SLP host name
    MessageInitiator m_messageInitiator = NetworkInitiated;  // who opens the session
    InitiationMethod m_initiationMethod = MT_SMS;            // how the network reaches the device
    IP_Version m_ipVersion = IPV4;                           // IP version towards the SLP
    PositioningModes m_positioningModes = agpsSETbased;      // requested positioning method
    Gnss_ID m_positioningTechnology = GPS;                   // requested GNSS
    int m_slpPortNumber = 7275;                              // SLP port (the SUPL port of OMA)
};

}  // namespace Uplane
