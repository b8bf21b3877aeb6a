#pragma once
// The parts of an SCPI manager that come with their own work, each named once
// here: replacing a stand-in by the real part changes its line and its include.

#include "QvScpiCommonCommandsPlaceholder.h"
#include "QvScpiParserManagementPlaceholder.h"
#include "QvScpiTraceManagementPlaceholder.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiSubsystemFormat.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParserHp.h"

namespace QvOrvane {

using CScpiParserManagementPart = CScpiParserManagementPlaceholder;
using CScpiErrorManagementPart = CScpiErrorManagement;
using CScpiStatusManagementPart = CScpiStatusManagement;
using CScpiSubsystemFormatPart = CScpiSubsystemFormat;
using CScpiTraceManagementPart = CScpiTraceManagementPlaceholder;
using CScpiCommonCommandsPart = CScpiCommonCommandsPlaceholder;
using CQVScpiParserHpPart = CQVScpiParserHp;

}  // namespace QvOrvane
