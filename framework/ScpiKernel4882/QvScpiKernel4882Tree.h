#pragma once
// The IEEE 488.2 kernel's command tree (274 records of 40 bytes), the names
// of its command numbers, which the tree's rows and the execution sink's
// handler table share, and the keyword table handed to its execution data.
// Both tables are read-only data, safe from any thread.

#include <cstddef>
#include <cstdint>

#include "QvCommandTreeRecord.h"

namespace QvOrvane {

inline constexpr std::size_t kScpiKernel4882TreeRecords = 274;
inline constexpr std::size_t kScpiKernel4882TreeBytes = kScpiKernel4882TreeRecords * CmdTree::kRecordSize;
inline constexpr std::size_t kScpiKernel4882KeywordCount = 10;

// The command numbers of the tree's header rows, each with the header it runs
// (a question mark: the query form only).
enum ECommand4882 : uint32_t {
    Command4882_DiagnosticLockState = 0,                 // DIAGnostic:LOCK:STATe?
    Command4882_DiagnosticLockReset = 1,                 // DIAGnostic:LOCK:RESet
    Command4882_MacroCatalog = 2,                        // *LMC?
    Command4882_RemoveMacro = 3,                         // *RMC
    Command4882_PurgeMacros = 4,                         // *PMC
    Command4882_MacroContents = 5,                       // *GMC?
    Command4882_EnableMacros = 6,                        // *EMC
    Command4882_DefineMacro = 7,                         // *DMC
    Command4882_ClearStatus = 8,                         // *CLS
    Command4882_EventStatusEnable = 9,                   // *ESE
    Command4882_EventStatusRegister = 10,                // *ESR?
    Command4882_Identification = 11,                     // *IDN?
    Command4882_IndividualStatus = 12,                   // *IST?
    Command4882_OperationComplete = 13,                  // *OPC
    Command4882_Options = 14,                            // *OPT?
    Command4882_ParallelPollEnable = 15,                 // *PRE
    Command4882_PowerOnStatusClear = 16,                 // *PSC
    Command4882_Reset = 17,                              // *RST
    Command4882_ServiceRequestEnable = 18,               // *SRE
    Command4882_StatusByte = 19,                         // *STB?
    Command4882_Trigger = 20,                            // *TRG
    Command4882_SelfTest = 21,                           // *TST?
    Command4882_WaitToContinue = 22,                     // *WAI
    Command4882_DeviceSelect = 23,                       // *DEV
    Command4882_ServiceRequestWait = 24,                 // *SRQ?
    Command4882_GlobalOperationComplete = 25,            // *GOPC?
    Command4882_GlobalWait = 26,                         // *GWAI
    Command4882_GlobalClearStatus = 27,                  // *GCLS
    Command4882_ExpressionEventStatusEnable = 28,        // *XESE
    Command4882_ExpressionEventStatusRegister = 29,      // *XESR?
    Command4882_ExpressionStatusByte = 30,               // *XSTB?
    Command4882_ExpressionParallelPollEnable = 31,       // *XPRE
    Command4882_ExpressionServiceRequestEnable = 32,     // *XSRE
    Command4882_TimeZoneRuleCatalog = 33,                // SYSTem:TIME:DSTime:RULE:CATalog?
    Command4882_TimeZoneRule = 34,                       // SYSTem:TIME:DSTime:RULE
    Command4882_DaylightSavingMode = 35,                 // SYSTem:TIME:DSTime:MODE
    Command4882_SystemDid = 36,                          // SYSTem:DID?
    Command4882_SystemDeviceId = 37,                     // SYSTem:DEVice:ID?
    Command4882_SystemDate = 38,                         // SYSTem:DATE
    Command4882_SystemDateLocal = 39,                    // SYSTem:DATE:LOCal
    Command4882_SystemDateUtc = 40,                      // SYSTem:DATE:UTC
    Command4882_DisplayUpdate = 41,                      // SYSTem:DISPlay:UPDate
    Command4882_KeyLock = 42,                            // SYSTem:KLOCk
    Command4882_LockName = 43,                           // SYSTem:LOCK:NAME?
    Command4882_LockNameDetailed = 44,                   // SYSTem:LOCK:NAME:DETailed?
    Command4882_LockOwner = 45,                          // SYSTem:LOCK:OWNer?
    Command4882_LockOwnerDetailed = 46,                  // SYSTem:LOCK:OWNer:DETailed?
    Command4882_LockRelease = 47,                        // SYSTem:LOCK:RELease
    Command4882_LockReleaseAll = 48,                     // SYSTem:LOCK:RELease:ALL
    Command4882_LockRequestExclusive = 49,               // SYSTem:LOCK:REQuest[:EXCLusive]?
    Command4882_LockRequestShared = 50,                  // SYSTem:LOCK:REQuest:SHARed?
    Command4882_LockSharedString = 51,                   // SYSTem:LOCK:SHARed:STRing?
    Command4882_LockTimeout = 52,                        // SYSTem:LOCK:TIMeout
    Command4882_SystemPreset = 53,                       // SYSTem:PRESet
    Command4882_SystemPresetAll = 54,                    // SYSTem:PRESet:ALL
    Command4882_SystemPresetBase = 55,                   // SYSTem:PRESet:BASE
    Command4882_SystemReset = 56,                        // SYSTem:RESet
    Command4882_SystemResetAll = 57,                     // SYSTem:RESet:ALL
    Command4882_SystemResetBase = 58,                    // SYSTem:RESet:BASE
    Command4882_SystemTime = 59,                         // SYSTem:TIME
    Command4882_SystemTimeLocal = 60,                    // SYSTem:TIME:LOCal
    Command4882_SystemTimeUtc = 61,                      // SYSTem:TIME:UTC
    Command4882_SystemTimeZone = 62,                     // SYSTem:TZONe
    Command4882_HrTimerAbsolute = 63,                    // SYSTem:TIME:HRTimer:ABSolute
    Command4882_HrTimerAbsoluteSet = 64,                 // SYSTem:TIME:HRTimer:ABSolute:SET
    Command4882_HrTimerAbsoluteClear = 65,               // SYSTem:TIME:HRTimer:ABSolute:CLEar
    Command4882_HrTimerRelative = 66,                    // SYSTem:TIME:HRTimer:RELative
    Command4882_SystemVersion = 67,                      // SYSTem:VERSion?
    Command4882_ErrorAll = 68,                           // SYSTem:ERRor:ALL?
    Command4882_ErrorCodeAll = 69,                       // SYSTem:ERRor:CODE:ALL?
    Command4882_ErrorCodeNext = 70,                      // SYSTem:ERRor:CODE[:NEXT]?
    Command4882_ErrorCount = 71,                         // SYSTem:ERRor:COUNt?
    Command4882_ErrorNext = 72,                          // SYSTem:ERRor[:NEXT]?
    Command4882_HelpHeaders = 73,                        // SYSTem:HELP:HEADers?
    Command4882_HelpSyntax = 74,                         // SYSTem:HELP:SYNTax?
    Command4882_HelpSyntaxAll = 75,                      // SYSTem:HELP:SYNTax:ALL?
    Command4882_StatusPreset = 76,                       // STATus:PRESet
    Command4882_StatusQueueNext = 77,                    // STATus:QUEue[:NEXT]?
    Command4882_OperationBitCondition = 78,              // STATus:OPERation:BIT<n>:CONDition?
    Command4882_OperationBitEnable = 79,                 // STATus:OPERation:BIT<n>:ENABle
    Command4882_OperationBitEvent = 80,                  // STATus:OPERation:BIT<n>[:EVENt]?
    Command4882_OperationBitNegativeTransition = 81,     // STATus:OPERation:BIT<n>:NTRansition
    Command4882_OperationBitPositiveTransition = 82,     // STATus:OPERation:BIT<n>:PTRansition
    Command4882_OperationEvent = 83,                     // STATus:OPERation[:EVENt]?
    Command4882_OperationCondition = 84,                 // STATus:OPERation:CONDition?
    Command4882_OperationEnable = 85,                    // STATus:OPERation:ENABle
    Command4882_OperationPositiveTransition = 86,        // STATus:OPERation:PTRansition
    Command4882_OperationNegativeTransition = 87,        // STATus:OPERation:NTRansition
    Command4882_QuestionableBitCondition = 88,           // STATus:QUEStionable:BIT<n>:CONDition?
    Command4882_QuestionableBitEnable = 89,              // STATus:QUEStionable:BIT<n>:ENABle
    Command4882_QuestionableBitEvent = 90,               // STATus:QUEStionable:BIT<n>[:EVENt]?
    Command4882_QuestionableBitNegativeTransition = 91,  // STATus:QUEStionable:BIT<n>:NTRansition
    Command4882_QuestionableBitPositiveTransition = 92,  // STATus:QUEStionable:BIT<n>:PTRansition
    Command4882_QuestionableEvent = 93,                  // STATus:QUEStionable[:EVENt]?
    Command4882_QuestionableCondition = 94,              // STATus:QUEStionable:CONDition?
    Command4882_QuestionableEnable = 95,                 // STATus:QUEStionable:ENABle
    Command4882_QuestionablePositiveTransition = 96,     // STATus:QUEStionable:PTRansition
    Command4882_QuestionableNegativeTransition = 97,     // STATus:QUEStionable:NTRansition
    Command4882_Count = 98,
};

const CMD_SET_RECORD* GetScpiKernel4882Tree();
// Index 0 "NOT USED", then MINimum MAXimum DEFault UP DOWN KEEP ON OFF INFinite.
const char* const* GetScpiKernel4882Keywords();

}  // namespace QvOrvane
