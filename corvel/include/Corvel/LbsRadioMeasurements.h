/*
 * Holds the radio part of a position response as four containers, each pairing a public list of
 * element records with a separately stored count and a protocol tag. Whoever fills a container
 * appends the records and sets count and tag in steps of their own, since no inline setter here
 * touches the list. Readers take the whole list through its getter or use the public member
 * directly. The WLAN and Bluetooth containers also carry an error type, an error text and a
 * present flag, which are likewise set independently.
 */
#pragma once
// WLAN, LTE, WCDMA and Bluetooth measurements of a position response. Plain value classes
// copied member by member (texts and lists deeply); copy assignment leaves an object
// assigned to itself unchanged; the list getters return copies. Not thread-safe. Members
// named reserved are the library's own and not read by the server.

#include <Corvel/LbsCommon.h>

#include <cstdint>
#include <string>
#include <vector>

// Declaring the copy operations suppresses the implicit moves, here and in the other classes of
// this header, so std::move on a record or the growth of a vector still copies its texts.
class wlanElement {
public:
    wlanElement() = default;
    wlanElement(const wlanElement&) = default;
    wlanElement& operator=(const wlanElement&) = default;
    ~wlanElement();

    std::string text1;
    std::string text2;
    double real1 = 0.0;
    double real2 = 0.0;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    bool flag1 = false;
    std::int64_t reserved1 = 0;
};

class WlanMeasurementInformation {
public:
    WlanMeasurementInformation() = default;
    WlanMeasurementInformation(const WlanMeasurementInformation&) = default;
    WlanMeasurementInformation& operator=(const WlanMeasurementInformation&) = default;
    ~WlanMeasurementInformation();

    // Keep the result in a variable before iterating: begin() and end() taken from two calls would
    // belong to two different vectors.
    std::vector<wlanElement> getWlanMeasurements() const;
    int NumOfWlanElements() const { return m_numOfWlanElements; }
    // Stores the number without resizing or checking wlanElements: after three push_back calls the
    // count still reads 0 until 3 is set here.
    void NumOfWlanElements(int value) { m_numOfWlanElements = value; }
    LocPosProtocol getProtocol() const { return m_protocol; }
    void setProtocol(LocPosProtocol value) { m_protocol = value; }

    std::int32_t errorType = 0;
    // Not derived from errorType or errorText; assigning a text leaves this false.
    bool errorPresent = false;
    std::string errorText;

private:
    int m_numOfWlanElements = 0;
    // Empty braces give the zero value, whereas the protocol of baroElement and TbsInfo starts at
    // 4.
    LocPosProtocol m_protocol{};

public:
    // The access sections alternate to keep this declaration order. Moving the list changes member
    // offsets, so all code using the class must then be rebuilt together.
    std::vector<wlanElement> wlanElements;
};

class lteMeasurement {
public:
    lteMeasurement() = default;
    lteMeasurement(const lteMeasurement&) = default;
    lteMeasurement& operator=(const lteMeasurement&) = default;
    ~lteMeasurement() = default;

    std::string text1;
    std::string text2;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    std::int32_t int4 = 0;
    std::int32_t int5 = 0;
    std::int32_t int6 = 0;
    bool flag1 = false;
    bool flag2 = false;
};

class LteMeasurements {
public:
    LteMeasurements() = default;
    LteMeasurements(const LteMeasurements&) = default;
    LteMeasurements& operator=(const LteMeasurements&) = default;
    ~LteMeasurements() = default;

    std::vector<lteMeasurement> getLteMeasurements() const;
    int NumOfPlmns() const { return m_numOfPlmns; }
    // Independent of lteMeasurements.size(); neither value updates the other.
    void NumOfPlmns(int value) { m_numOfPlmns = value; }
    LocPosProtocol getProtocol() const { return m_protocol; }
    void setProtocol(LocPosProtocol value) { m_protocol = value; }

private:
    int m_numOfPlmns = 0;

public:
    std::vector<lteMeasurement> lteMeasurements;

private:
    LocPosProtocol m_protocol{};
};

class wcdmaMeasurement {
public:
    wcdmaMeasurement() = default;
    wcdmaMeasurement(const wcdmaMeasurement&) = default;
    wcdmaMeasurement& operator=(const wcdmaMeasurement&) = default;
    ~wcdmaMeasurement() = default;

    std::string text1;
    std::string text2;
    std::int32_t int1 = 0;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    std::int32_t int4 = 0;
    bool flag1 = false;
    bool flag2 = false;
};

// Same members and order as LteMeasurements, but a separate type because its records hold four
// integers instead of six.
class WcdmaMeasurements {
public:
    WcdmaMeasurements() = default;
    WcdmaMeasurements(const WcdmaMeasurements&) = default;
    WcdmaMeasurements& operator=(const WcdmaMeasurements&) = default;
    ~WcdmaMeasurements() = default;

    std::vector<wcdmaMeasurement> getWcdmaMeasurements() const;
    int NumOfPlmns() const { return m_numOfPlmns; }
    void NumOfPlmns(int value) { m_numOfPlmns = value; }
    LocPosProtocol getProtocol() const { return m_protocol; }
    void setProtocol(LocPosProtocol value) { m_protocol = value; }

private:
    int m_numOfPlmns = 0;

public:
    std::vector<wcdmaMeasurement> wcdmaMeasurements;

private:
    LocPosProtocol m_protocol{};
};

class bluetoothElement {
public:
    bluetoothElement() = default;
    bluetoothElement(const bluetoothElement&) = default;
    bluetoothElement& operator=(const bluetoothElement&) = default;
    ~bluetoothElement() = default;

    // For example, 4294967301 (2^32 + 5) arrives as 5.
    std::int64_t int1 = 0;  // the server reads the low 32 bits
    std::string text1;
    std::int32_t int2 = 0;
    std::int32_t int3 = 0;
    double real1 = 0.0;
    std::string text2;
};

class BluetoothInformation {
public:
    BluetoothInformation() = default;
    BluetoothInformation(const BluetoothInformation&) = default;
    BluetoothInformation& operator=(const BluetoothInformation&) = default;
    ~BluetoothInformation();

    std::vector<bluetoothElement> getBtMeasurements() const;
    int getErrorType() const { return m_errorType; }
    void setErrorType(int value) { m_errorType = value; }
    int NumofBtElements() const { return m_numOfBtElements; }
    void NumofBtElements(int value) { m_numOfBtElements = value; }
    LocPosProtocol getProtocol() const { return m_protocol; }
    void setProtocol(LocPosProtocol value) { m_protocol = value; }

    std::string errorText;
    bool errorPresent = false;

private:
    // A fresh object reads -1 here, while the WLAN errorType starts at 0, so one test for an
    // untouched value does not fit both.
    int m_errorType = -1;
    int m_numOfBtElements = 0;

public:
    std::vector<bluetoothElement> btElements;

private:
    LocPosProtocol m_protocol{};
};
