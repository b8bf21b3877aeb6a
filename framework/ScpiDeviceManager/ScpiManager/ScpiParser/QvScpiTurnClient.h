#pragma once
// IScpiTurnClient: the client of the turn a parser's commands run in, as the
// manager that owns the parser gives it (its turn). A channel, no reference:
// valid on the input thread while the turn runs; null: none.

namespace QvOrvane {

class IQVScpiChannel;

class IScpiTurnClient {
public:
    virtual IQVScpiChannel* TurnClient() const = 0;

protected:
    ~IScpiTurnClient() = default;
};

}  // namespace QvOrvane
