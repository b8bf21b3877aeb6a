#pragma once
// What the other parts of an SCPI manager call on its input-thread part
// (CScpiManager), one interface for each part, the size of what it calls:
// - IConnectionRemovalSink: the channel management's notice of a channel
//   that left.
// - IChannelInputIntake: the service provider's input taken at once and a
//   cleared client's parked input forgotten.
// - IInputEventPump: the input buffer's urgent events and channel events
//   while a read waits.
// - IParserChain: the parser list's external parsers joining and leaving
//   the chain; IParserChainControl adds the parser management's table
//   parsers, command sets and measurement parsers.
// - ITableParserNumbering: the device part's new remote path for the table
//   parsers.
// IInputThreadServices gathers them; CScpiManager implements it, and its
// header states the threading and lock order of each operation.

#include <cstdint>
#include <memory>
#include <vector>

namespace QvOrvane {

class CParser;
class CQVScpiParser;
class CQVScpiParserHp;
class IQVScpiChannel;

class IConnectionRemovalSink {
public:
    // Any thread, with no lock of the channel management held.
    virtual void OnConnectionRemoved(IQVScpiChannel* pChannel, bool bWasCurrent) = 0;

protected:
    ~IConnectionRemovalSink() = default;
};

class IChannelInputIntake {
public:
    virtual void ForgetChannelInput(IQVScpiChannel* pChannel) = 0;

protected:
    ~IChannelInputIntake() = default;
};

// Channel event codes of ProcessPrioEvent and WaitForChannelEvent.
enum EChannelEvent : uint32_t {
    ChannelEvent_None = 0,
    ChannelEvent_Input = 1,
    ChannelEvent_Stop = 2,
    ChannelEvent_Abort = 3,
    ChannelEvent_Reset = 4,
};

class IInputEventPump {
public:
    // On the input thread: the events up to the priority, waiting at most
    // the time, answered as a channel event code (EChannelEvent).
    virtual uint32_t ProcessPrioEvent(uint32_t maxPriority, uint32_t timeoutMs) = 0;
    // On the input thread: waits at most the time for input or an event.
    virtual uint32_t WaitForChannelEvent(uint32_t timeoutMs) = 0;

protected:
    ~IInputEventPump() = default;
};

class IParserChain {
public:
    virtual void InsertParser(const std::shared_ptr<CParser>& pParser) = 0;
    virtual void RemoveParser(const std::shared_ptr<CParser>& pParser) = 0;

protected:
    ~IParserChain() = default;
};

class IParserChainControl : public IParserChain {
public:
    // The table parsers the input thread embeds: the standard and the
    // HP-syntax one.
    virtual CQVScpiParser& GetStandardParser() = 0;
    virtual CQVScpiParserHp& GetHpParser() = 0;
    // Both table parsers; true when either holds the set.
    virtual bool SetCmdSetActive(const char* pName, bool bActive) = 0;
    // The standard parser's set only.
    virtual bool SetStandardCmdSetActive(const char* pName, bool bActive) = 0;
    virtual bool IsStandardCmdSetActive(const char* pName) = 0;
    // The measurement parsers leave the chain all at once or are listed,
    // most recently activated first.
    virtual void DeactivateAllMeasParsers() = 0;
    virtual std::vector<std::shared_ptr<CParser>> GetMeasParsers() = 0;

protected:
    ~IParserChainControl() = default;
};

class ITableParserNumbering {
public:
    virtual void SetTableParsersInstrumentNumber(uint32_t number) = 0;

protected:
    ~ITableParserNumbering() = default;
};

class IInputThreadServices : public IConnectionRemovalSink,
                             public IChannelInputIntake,
                             public IInputEventPump,
                             public IParserChainControl,
                             public ITableParserNumbering {
protected:
    ~IInputThreadServices() = default;
};

}  // namespace QvOrvane
