#pragma once
// Call-flow information of a location session: the response time that the network grants
// the device and the protocol transitions of the call flow, each with its own response
// times and technology. Plain value records; not thread-safe.
//
// Text form read by LppGlobalParams::SetLbsCallFlowMethodInfo: the response time in
// seconds, then one ";"-separated entry per transition, each "id,responseTime,
// earlyResponseTime,technology" (three base-10 signed 32-bit numbers and a technology text
// that runs to the next ";"), for instance "10;1,5,2,GNSSASTDATA;2,8,3,OTDOAASTDATA". Blanks
// around the numbers are skipped; the technology text is kept as written.

#include <cstdint>
#include <string>
#include <vector>

// One transition of the call flow.
struct t_CallFlowMsgInfo {
    std::int32_t transitionId = 0;       // position of the transition in the call flow
    std::int32_t responseTime = 0;       // seconds the device has for this transition
    std::int32_t earlyResponseTime = 0;  // seconds until an early response is expected
    std::string technology;              // technology text, such as "GNSSASTDATA"
};

struct t_CallFlowMethodList {
    std::int32_t responseTime = 10;              // seconds the device has for the location request
    std::string callFlowText;                    // the text the list was read from
    std::vector<t_CallFlowMsgInfo> msgInfoList;  // the transitions in text order
};
