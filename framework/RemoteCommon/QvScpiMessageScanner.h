#pragma once
// CScpiMessageScanner: the one reading of program-message ends, strings and
// blocks that the transports' framers share. It follows a message byte by
// byte as far as a framer must to find where it ends and which bytes are
// block data; the parser reads the same grammar.
//
// Strings and blocks exist only in data position: after a unit's header and
// the white space behind it, up to the next ';' or NL outside strings and
// blocks (commas of the data list included). There a quote opens a string
// ("..." or '...', a doubled quote staying inside), "#<d><d digits><length
// bytes>" is a definite block and "#0" an indefinite one. In header position
// (a message's or unit's start, leading white space and the header itself) a
// quote or '#' is an ordinary byte. A '#' whose next byte does not begin a
// block header is an ordinary byte, and so is a header cut by a non-digit.
// White space is every byte up to 0x20 but NL.
//
// An NL outside strings and blocks ends the message. Over the raw socket NL
// also stands for END, so it ends an indefinite block too; over HiSLIP an
// indefinite block runs to the message's END (Reset) and its NLs are data.
//
//   CScpiMessageScanner scanner(CScpiMessageScanner::EIndefiniteEnd::AtLf);
//   for (char c : std::string("A \"x\n\"\n")) scanner.Step(c);  // true only at the last NL
//
// Threading: none; the owning connection serialises all calls.

#include <cstddef>
#include <cstdint>

namespace QvOrvane {

class CScpiMessageScanner {
public:
    enum class EIndefiniteEnd : uint8_t { AtLf, AtEnd };

    explicit CScpiMessageScanner(EIndefiniteEnd indefiniteEnd) : m_eIndefiniteEnd(indefiniteEnd) {}

    // Moves on by one byte; true when it is an NL that ends the message (the
    // scanner is then at the start of the next one).
    bool Step(char byte);
    // Steps over at most count bytes as Step does, one by one, and stops behind
    // an NL that ends the message (bEnded) or before the data of a definite
    // block (see SkipBlockBytes); returns the bytes stepped over. Runs of
    // header, data and string bytes that change nothing are passed at once.
    size_t Scan(const char* pBytes, size_t count, bool& bEnded);
    // The next byte is data of a definite-length block.
    bool InBlockBytes() const { return m_eState == EState::BlockBytes; }
    // Of the next available bytes, how many are data of a definite block;
    // moves on over them.
    size_t SkipBlockBytes(size_t available)
    {
        return m_eState == EState::BlockBytes ? SkipBlockBytesInBlock(available) : 0;
    }
    // Back to the start of a message.
    void Reset();

private:
    enum class EState : uint8_t {
        UnitStart,     // header position before the header: leading white space
        Header,        // the header
        Data,          // data position, outside strings and blocks
        DoubleQuoted,  // inside "..."
        SingleQuoted,  // inside '...'
        Hash,          // after '#' in data position
        BlockDigits,   // the length digits of a definite block
        BlockBytes,    // the bytes of a definite block
        Indefinite,    // after "#0"
    };
    // A byte of data position outside strings and blocks.
    bool StepData(char byte);
    size_t SkipBlockBytesInBlock(size_t available);

    const EIndefiniteEnd m_eIndefiniteEnd;
    EState m_eState = EState::UnitStart;
    uint8_t m_nDigits = 0;      // length digits still to come
    uint64_t m_nBlockLeft = 0;  // block length so far, then block bytes left
};

}  // namespace QvOrvane
