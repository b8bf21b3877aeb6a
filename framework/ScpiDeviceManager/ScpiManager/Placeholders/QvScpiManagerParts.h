#pragma once
// The parts of an SCPI manager that come with their own work, each named once
// here: replacing a stand-in by the real part changes its line and its include.

#include "QvScpiParserHpPlaceholder.h"
#include "QvScpiParserManagementPlaceholder.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiCommonCommands.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiSubsystemFormat.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiTraceManagement.h"

namespace QvOrvane {

using CScpiParserManagementPart = CScpiParserManagementPlaceholder;
using CScpiErrorManagementPart = CScpiErrorManagement;
using CScpiStatusManagementPart = CScpiStatusManagement;
using CScpiSubsystemFormatPart = CScpiSubsystemFormat;
using CScpiTraceManagementPart = CScpiTraceManagement;
using CScpiCommonCommandsPart = CScpiCommonCommands;
using CQVScpiParserHpPart = CQVScpiParserHpPlaceholder;

}  // namespace QvOrvane
