#pragma once
// Text output of the location session's enumerations and small value classes: one output
// operator per enumeration that writes the enumerator's name, a multi-line dump of the SUPL
// settings, the scenario date, the GPS-UTC leap seconds of a month and a checked GNSS id.
//
// Every operator writes to the stream and returns it, so calls chain. A value that an
// operator does not name is written as "???" left-adjusted in a field of 40 characters
// ("???" and 37 fill characters); the stream's adjustment is restored afterwards, so the
// next value is written as before. LbsCommon::PositioningMethods writes a plain "???".
// The operators live in the namespaces of their enumerations, so argument-dependent lookup
// finds them.
//
// Threading: stateless; each call touches only the stream it is given.

#include <Corvel/LbsCommon.h>
#include <Corvel/LbsScenarioTime.h>
#include <Corvel/SuplSettings.h>

#include <cstdint>
#include <ostream>

// Version of the position-data format of a session.
enum FormatVersion : std::int32_t { Formatv1 = 0, Formatv2 = 1 };

std::ostream& operator<<(std::ostream& os, PluginType value);
std::ostream& operator<<(std::ostream& os, LbsTransportPlane value);
std::ostream& operator<<(std::ostream& os, FormatVersion value);
std::ostream& operator<<(std::ostream& os, ReportingAmount value);
std::ostream& operator<<(std::ostream& os, ReportingInterval value);
// "UTC Scenario Date (YY/MM/DD HH/MM/SS): " padded to 40, then year/month/day
// hour:minutes:seconds without leading zeros, and a line end.
std::ostream& operator<<(std::ostream& os, const LbsScenarioTime& time);

namespace WcdmaLbs {
std::ostream& operator<<(std::ostream& os, ReportingInterval value);
}  // namespace WcdmaLbs

namespace LbsCommon {
std::ostream& operator<<(std::ostream& os, MessageInitiator value);
std::ostream& operator<<(std::ostream& os, Gnss_ID value);
std::ostream& operator<<(std::ostream& os, PositioningModes value);
std::ostream& operator<<(std::ostream& os, PositioningMethods value);
}  // namespace LbsCommon

namespace Uplane {
std::ostream& operator<<(std::ostream& os, MessageInitiator value);
std::ostream& operator<<(std::ostream& os, InitiationMethod value);
std::ostream& operator<<(std::ostream& os, IP_Version value);
std::ostream& operator<<(std::ostream& os, PositioningModes value);
std::ostream& operator<<(std::ostream& os, Gnss_ID value);
// Eleven lines, each a label padded to 40 characters and a value; the SLP port is left out.
std::ostream& operator<<(std::ostream& os, const SUPL_Settings& settings);
}  // namespace Uplane

namespace Taviron {

// Leap seconds between GPS time and UTC in the given month (a step in July counts from
// month 7 of its year, one in January from month 1): 0 before July 1981, 18 from 2017 on.
int GetGpsUtcLeapSeconds(int year, int month);

// id when it is below 7; otherwise throws std::runtime_error "Invalid GnssID enum argument
// received from ProvideCapabilities.".
std::uint32_t CheckGnssId(std::uint32_t id);

}  // namespace Taviron
