#pragma once
// IScpiTurnClient: the client of the turn a parser's commands run in, as the
// input a parser is handed knows it (the manager's input buffer: the input
// of the turn's session). A channel, no reference: valid on the input thread
// while the turn runs; null: none.

namespace QvOrvane {

class IQVScpiChannel;

class IScpiTurnClient {
public:
    virtual IQVScpiChannel* TurnClient() const = 0;

protected:
    ~IScpiTurnClient() = default;
};

}  // namespace QvOrvane
