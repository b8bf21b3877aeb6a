#pragma once
// Interfaces of the remote transports: the SCPI channel (-904), the channel
// class (-107) and the HiSLIP server (-900, -20900). Their implementers
// declare the slots that only they describe.

#include <cstdint>

#include "QvInterfaceBase.h"
#include "QvStringEx.h"

namespace QvOrvane {

class IQVScpiChannel : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiChannel;

protected:
    ~IQVScpiChannel() = default;
};

class IQVChannelClass : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVChannelClass;

protected:
    ~IQVChannelClass() = default;
};

class IQVHiSlipServer : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVHiSlipServer;

protected:
    ~IQVHiSlipServer() = default;
};

class IQVHiSlipServerInternal : public IQVHiSlipServer {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVHiSlipServerInternal;

protected:
    ~IQVHiSlipServerInternal() = default;
};

}  // namespace QvOrvane
