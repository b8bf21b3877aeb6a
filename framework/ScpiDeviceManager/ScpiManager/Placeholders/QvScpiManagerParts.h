#pragma once
// The parts of an SCPI manager that come with their own work, each named once
// here: replacing a stand-in by the real part changes its line and its include.

#include "ScpiDeviceManager/ScpiManager/QvScpiCommonCommands.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiParserManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiSubsystemFormat.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiTraceManagement.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParserHp.h"

namespace QvOrvane {

using CScpiParserManagementPart = CScpiParserManagement;
using CScpiErrorManagementPart = CScpiErrorManagement;
using CScpiStatusManagementPart = CScpiStatusManagement;
using CScpiSubsystemFormatPart = CScpiSubsystemFormat;
using CScpiTraceManagementPart = CScpiTraceManagement;
using CScpiCommonCommandsPart = CScpiCommonCommands;
using CQVScpiParserHpPart = CQVScpiParserHp;

}  // namespace QvOrvane
