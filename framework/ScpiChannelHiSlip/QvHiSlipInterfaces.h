#pragma once
// The interfaces between the HiSLIP server, its sessions and the handlers of
// named sub-addresses ("HISLIP" followed by a name, such as the management
// sub-address "HISLIPSERVER"), and a holder of one intrusive reference.
// Threading: a protocol handler is called on the socket loop, once per whole
// message of its sessions' synchronous channels, and must not wait; a
// session's IHiSlipSession operations take what they need under the
// session's socket lock and work without it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "ScpiChannelHiSlip/QvHiSlipMessageHeader.h"

namespace QvOrvane {

// What a protocol handler may do with its session.
class IHiSlipSession {
public:
    // slot 1: "host:port" of the synchronous socket (else the asynchronous
    // one); text unchanged when there is neither.
    virtual void GetPeerAddress(std::string& text) = 0;
    // slot 2: a message on the synchronous socket.
    virtual bool SendMessage(SHiSlipMessageHeader& header, const char* pPayload, size_t length) = 0;
    // slot 3: Error on the synchronous socket.
    virtual void SendError(uint8_t code, const char* pText) = 0;
    // slot 4: the session's one FatalError (both channels).
    virtual void SendFatalError(uint8_t code, const char* pText) = 0;

protected:
    ~IHiSlipSession() = default;
};

// A handler of a named sub-address.
class IHiSlipProtocol {
public:
    // slot 1: the name after "HISLIP" ("SERVER" for the management protocol).
    virtual void GetName(std::string& name) = 0;
    // slot 2: the session's asynchronous channel is established.
    virtual void SessionAttached(IHiSlipSession* pSession) = 0;
    // slot 3: the session is being destroyed.
    virtual void SessionDetached(IHiSlipSession* pSession) = 0;
    // slot 4: every message but Trigger on the synchronous channel, once
    // whole, with its payload; a payload beyond GetPayloadLimit comes empty
    // (the header keeps its length) and is dropped unread when the result is
    // true. False closes the socket.
    virtual bool HandleMessage(IHiSlipSession* pSession, const SHiSlipMessageHeader& header,
                               const std::string& payload) = 0;
    // slot 5: a Trigger.
    virtual bool HandleTrigger(IHiSlipSession* pSession, const SHiSlipMessageHeader& header) = 0;
    // slot 6: the longest payload the session collects for HandleMessage.
    virtual uint64_t GetPayloadLimit() = 0;

protected:
    ~IHiSlipProtocol() = default;
};

class IHiSlipServer {
public:
    // slot 1, slot 2
    virtual void RegisterProtocol(IHiSlipProtocol* pProtocol) = 0;
    virtual void UnregisterProtocol(IHiSlipProtocol* pProtocol) = 0;

protected:
    ~IHiSlipServer() = default;
};

// Holds one reference (AddRef/Release) of an object and drops it when it goes.
template <class T>
class CHiSlipRef {
public:
    CHiSlipRef() = default;
    explicit CHiSlipRef(T* p) : m_p(p)
    {
        if (m_p != nullptr) {
            m_p->AddRef();
        }
    }
    ~CHiSlipRef() { Reset(); }
    // Takes over a reference the caller has already added (TryAddRef).
    static CHiSlipRef Adopt(T* p)
    {
        CHiSlipRef ref;
        ref.m_p = p;
        return ref;
    }
    CHiSlipRef(const CHiSlipRef& other) : CHiSlipRef(other.m_p) {}
    CHiSlipRef(CHiSlipRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CHiSlipRef& operator=(CHiSlipRef other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr)) {
            p->Release();
        }
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace QvOrvane
