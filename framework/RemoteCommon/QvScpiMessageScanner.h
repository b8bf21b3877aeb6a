#pragma once
// CScpiMessageScanner: follows a program message byte by byte as far as a
// transport must to find where it ends and which bytes are block data:
// quoted strings ("..." or '...', a doubled quote staying inside),
// definite-length blocks "#<d><d digits><length bytes>" and indefinite
// blocks "#0". A "#" whose next byte does not begin a block header is plain
// text, and so is a header cut by a non-digit.
//
// An LF outside strings and blocks is a terminator. Over the raw socket the
// LF also stands for END, so it ends an indefinite block too; over HiSLIP an
// indefinite block runs to the message's END and its LFs are data.
//
// Threading: none; the owning connection serialises all calls.

#include <cstdint>

namespace QvOrvane {

class CScpiMessageScanner {
public:
    enum class EIndefiniteEnd : uint8_t { AtLf, AtEnd };

    explicit CScpiMessageScanner(EIndefiniteEnd indefiniteEnd) : m_eIndefiniteEnd(indefiniteEnd) {}

    // Moves on by one byte; true when it is a terminator LF.
    bool Step(char byte);
    // The next byte is data of a definite-length block.
    bool InBlockBytes() const { return m_eState == EState::BlockBytes; }
    // Back to the start of a message.
    void Reset();

private:
    enum class EState : uint8_t {
        Text,
        DoubleQuoted,
        SingleQuoted,
        Hash,         // after '#'
        BlockDigits,  // the length digits of a definite block
        BlockBytes,   // the bytes of a definite block
        Indefinite,   // after "#0"
    };

    const EIndefiniteEnd m_eIndefiniteEnd;
    EState m_eState = EState::Text;
    uint8_t m_nDigits = 0;      // length digits still to come
    uint64_t m_nBlockLeft = 0;  // block length so far, then block bytes left
};

}  // namespace QvOrvane
