#pragma once
// A trace sink that wants nothing: every notification is ignored and every
// category is off. Test doubles derive from it and override what they watch.

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "QvScpiDeviceManagerInterfaces.h"

namespace QvTest {

class NullTraceSink : public QvOrvane::IQVScpiTraceNotificationSink {
public:
    void TraceInput(uint32_t, QvOrvane::SQvTraceInput*) override {}
    void TraceOutput(uint32_t, QvOrvane::SQvTraceOutput*) override {}
    void TraceError(uint32_t, QvOrvane::SQvTraceError*) override {}
    void TraceTrigger(uint32_t, QvOrvane::SQvTraceTrigger*) override {}
    void TraceDeviceClear(uint32_t, QvOrvane::SQvTraceDeviceClear*) override {}
    void TraceStatus(uint32_t, QvOrvane::SQvTraceStatus*) override {}
    void TraceConnection(uint32_t, QvOrvane::SQvTraceConnection*) override {}
    void TraceParser(uint32_t, QvOrvane::SQvTraceParser*) override {}
    void TraceCategory10(uint32_t, QvOrvane::SQvTraceText*) override {}
    void TraceCategory11(uint32_t, QvOrvane::SQvTraceText*) override {}
    void TraceRemoteLocal(uint32_t, QvOrvane::SQvTraceText*) override {}
    void TraceCommandExecuted(uint32_t, QvOrvane::SQvCommandTiming*) override {}
    void TraceLocking(uint32_t, QvOrvane::SQvTraceText*) override {}
    void TraceCategory14(uint32_t, QvOrvane::SQvTraceText*) override {}
    void TraceCategory14Second(uint32_t, QvOrvane::SQvTraceText*) override {}
    void GetScpiTraceConfiguration(uint8_t (&configuration)[QvOrvane::QvTraceCategoryCount]) override
    {
        std::fill(std::begin(configuration), std::end(configuration), uint8_t{0});
    }
};

}  // namespace QvTest
