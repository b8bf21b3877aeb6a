#pragma once
// The parts of an SCPI manager that come with their own work, each named once
// here: replacing a stand-in by the real part changes its line and its include.

#include "QvScpiCommonCommandsPlaceholder.h"
#include "QvScpiErrorManagementPlaceholder.h"
#include "QvScpiParserHpPlaceholder.h"
#include "QvScpiParserManagementPlaceholder.h"
#include "QvScpiStatusManagementPlaceholder.h"
#include "QvScpiSubsystemFormatPlaceholder.h"
#include "QvScpiTraceManagementPlaceholder.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiParserManagement.h"

namespace QvOrvane {

using CScpiParserManagementPart = CScpiParserManagement;
using CScpiErrorManagementPart = CScpiErrorManagementPlaceholder;
using CScpiStatusManagementPart = CScpiStatusManagementPlaceholder;
using CScpiSubsystemFormatPart = CScpiSubsystemFormatPlaceholder;
using CScpiTraceManagementPart = CScpiTraceManagementPlaceholder;
using CScpiCommonCommandsPart = CScpiCommonCommandsPlaceholder;
using CQVScpiParserHpPart = CQVScpiParserHpPlaceholder;

}  // namespace QvOrvane
