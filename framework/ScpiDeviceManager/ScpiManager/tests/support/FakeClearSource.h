#pragma once
// FakeClearSource: a clear signal source that answers one event of its own,
// for parts and registers built alone (the manager's is its turn).
//
// Threading: the event serves any thread.

#include "ScpiDeviceManager/ScpiManager/QvClearSignal.h"

namespace QvManagerTest {

class FakeClearSource : public QvOrvane::IClearSignalSource {
public:
    QvOrvane::CQvEvent& ClearEvent() const override { return event; }

    mutable QvOrvane::CQvEvent event{true, false};  // manual reset, initially reset
};

}  // namespace QvManagerTest
