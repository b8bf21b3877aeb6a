// UTF-8 string with a small inline buffer.
//
// CQvStringEx<N> keeps UTF-8 text with a terminating NUL, its byte length and
// its character count (bytes that are not continuation bytes). Texts of up to
// N - 1 bytes live inside the object; longer ones move to a malloc'ed block
// that is kept (never shrunk) until the string is destroyed. All positions
// and counts are byte offsets unless a member says characters. Misuse throws
// a standard exception; the string is left as it was.
#pragma once

#include "QvUtf.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace QvUtilityLib {

// True for a char below 128.
inline bool IsAscii7(char ch) noexcept
{
    return static_cast<unsigned char>(ch) < 0x80;
}

// Tests for the bit pattern 10xxxxxx. In "é", stored as C3 A9, the masked bytes are C0 and 80, so
// the second counts as a continuation and the first does not. A terminating NUL is no continuation
// either, which lets callers test the position just behind the text.
inline bool IsUtf8Continuation(char ch) noexcept
{
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// Number of non-continuation bytes among the n bytes at p.
inline size_t CountUtf8Characters(const char* p, size_t n) noexcept
{
    // A null pointer counts as an empty text, whatever n says.
    if (p == nullptr)
        return 0;
    // Counting lead bytes does not validate the encoding. "aé" has three bytes, one of them a
    // continuation, and gives 2.
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += IsUtf8Continuation(p[i]) ? 0 : 1;
    return count;
}

namespace StringDetail {
// Case mapping of UTF-16 units with the wide-character locale.
void MapCase(std::u16string& text, bool upper);
// Case-insensitive comparison of two UTF-8 texts through UTF-16.
int CompareNoCaseUtf16(const char* own, size_t ownBytes, size_t ownChars, const char* other, size_t otherBytes,
                       size_t otherChars);

// Inline callers rely on these four not returning: the code behind a call assumes that the check
// has passed, and AppendUInt32InBase leaves its room unset on the path that throws.
[[noreturn]] void ThrowSizeError();
[[noreturn]] void ThrowRuntime(const char* message);
[[noreturn]] void ThrowInvalidArgument(const char* message);
[[noreturn]] void ThrowOutOfRange(const char* message);

// A fixed set of six ASCII characters, independent of the current locale. Each is one byte and one
// character long, which Trim uses to correct both counts by the same number.
inline bool IsClassicSpace(char ch) noexcept
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Folds A-Z alone; bytes from 128 up pass unchanged, so an accented letter keeps its case here. It
// takes unsigned char so that such bytes compare as positive values.
inline unsigned char AsciiLower(unsigned char ch) noexcept
{
    return (ch >= 'A' && ch <= 'Z') ? static_cast<unsigned char>(ch + ('a' - 'A')) : ch;
}

// Writes the digits of value in base (2..16, upper-case letters) into out,
// without terminator; returns the number of digits.
template <class U>
size_t WriteDigits(char* out, U value, unsigned base) noexcept
{
    // The table has sixteen digits, so a base above 16 would read past it, and a base below 2
    // would not bring the value down to 0.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Base 2 needs the most digits, one per bit of U, so this size holds the digits of every
    // permitted base.
    char scratch[sizeof(U) * 8];
    size_t n = 0;
    // The body runs once before the test, so that 0 gives the digit "0" and not an empty text.
    do {
        scratch[n++] = kDigits[value % base];
        value = static_cast<U>(value / base);
    } while (value != 0);
    // The remainders came lowest digit first and are reversed here: 26 in base 10 fills scratch
    // with '6', '2' and out with "26".
    for (size_t i = 0; i < n; ++i)
        out[i] = scratch[n - 1 - i];
    return n;
}
}  // namespace StringDetail

template <size_t N>
class CQvStringEx {
    // With N of 1 the inline buffer would hold the terminator and no text.
    static_assert(N >= 2, "inline buffer must hold at least one byte and the terminator");

public:
    // Equal to std::string_view::npos, so FindBytes can hand on the result of the view's search
    // unchanged.
    static constexpr size_t npos = SIZE_MAX;

    // --- construction, assignment, destruction ---------------------------

    CQvStringEx() noexcept { ResetInline(); }

    // pos is not used; count is the count of Append (0, SIZE_MAX: whole text).
    CQvStringEx(const char* text, size_t pos = 0, size_t count = SIZE_MAX)
    {
        (void)pos;
        // The members have no initialisers of their own, and Append reads the pointer, the length
        // and the capacity, so each constructor must set up the empty inline state first.
        ResetInline();
        // A null text gives an empty string, and so does a count of 0. A count beyond the end
        // takes the text as far as it goes.
        if (text != nullptr)
            Append(text, std::strlen(text), 0, count);
    }

    CQvStringEx(const CQvStringEx& other)
    {
        ResetInline();
        // Copies the text and not the capacity: a short text held in a large block of the source
        // lands in the inline buffer of the copy.
        Append(other.m_pData, other.m_ByteLength, 0, SIZE_MAX);
    }

    CQvStringEx(const CQvStringEx& other, size_t pos, size_t count)
    {
        ResetInline();
        // Here pos is used, unlike in the constructor from const char*. A pos at or beyond the end
        // gives an empty string, and a pos inside a character throws.
        Append(other.m_pData, other.m_ByteLength, pos, count);
    }

    CQvStringEx(CQvStringEx&& other) noexcept
    {
        // TakeOver expects an empty inline string as its target and overwrites the pointer without
        // freeing anything.
        ResetInline();
        TakeOver(other);
    }

    explicit CQvStringEx(const std::string& text)
    {
        ResetInline();
        Append(text.data(), text.size(), 0, SIZE_MAX);
    }

    // UTF-16 text, up to its first NUL unit.
    explicit CQvStringEx(const std::u16string& text)
    {
        // The argument passes through c_str(), so units behind an embedded NUL are dropped.
        ResetInline();
        AppendUtf16(text.c_str());
    }

    CQvStringEx(const char16_t* text)
    {
        ResetInline();
        AppendUtf16(text);
    }

    ~CQvStringEx()
    {
        // The inline buffer is part of the object and must not reach free; only a separate block
        // is released.
        if (IsOnHeap())
            std::free(m_pData);
    }

    CQvStringEx& operator=(const CQvStringEx& other)
    {
        if (this != &other)
            AssignBytes(other.m_pData, other.m_ByteLength);
        return *this;
    }

    CQvStringEx& operator=(CQvStringEx&& other) noexcept
    {
        if (this == &other)
            return *this;
        if (other.IsOnHeap()) {
            // The old block must go before ResetInline, which drops the pointer to it without
            // freeing.
            if (IsOnHeap())
                std::free(m_pData);
            ResetInline();
            TakeOver(other);
        } else {
            // An inline text always fits in this string's block.
            std::memcpy(m_pData, other.m_pData, other.m_ByteLength + 1);
            m_ByteLength = other.m_ByteLength;
            m_CharCount = other.m_CharCount;
            other.Clear();
        }
        return *this;
    }

    CQvStringEx& Assign(const char* text)
    {
        // A null text empties the string but keeps its block for later use. The text may also
        // point into this string, because AssignBytes detects that case.
        if (text == nullptr)
            Clear();
        else
            AssignBytes(text, std::strlen(text));
        return *this;
    }

    CQvStringEx& Assign(const char* begin, const char* end)
    {
        // A missing end, an empty range and a reversed range all clear the string, so the
        // subtraction below is positive whenever it is reached.
        if (begin == nullptr || end == nullptr || begin >= end)
            Clear();
        else
            AssignBytes(begin, static_cast<size_t>(end - begin));
        return *this;
    }

    // UTF-16 text converted to UTF-8; a null text leaves the string empty.
    CQvStringEx& Assign(const char16_t* text)
    {
        if (text == nullptr) {
            Clear();
            return *this;
        }
        const size_t units = std::char_traits<char16_t>::length(text);
        const Utf16Measure m = MeasureUtf16(text, units);  // throws before any change
        // Growing comes before clearing: if memory runs out here, the old text is still in place.
        Reserve(m.bytes);
        Clear();
        WriteUtf16Counted(text, units, m);
        return *this;
    }

    CQvStringEx& AssignSubString(const CQvStringEx& other, size_t pos, size_t count)
    {
        if (&other != this) {
            // Append makes the same test, but by then the old text would be gone, so it is made
            // here ahead of Clear.
            if (pos < other.m_ByteLength && count != 0 && IsUtf8Continuation(other.m_pData[pos]))
                StringDetail::ThrowRuntime("Illegal (sub-)string specified: First byte isn't an UTF-8 character.");
            // The length is worked out only to reserve before Clear, so that a failed allocation
            // keeps the old text. With 10 bytes in other, pos 7 and count 5, n becomes 3.
            size_t n = (pos < other.m_ByteLength) ? other.m_ByteLength - pos : 0;
            if (count < n)
                n = count;
            if (n != 0)
                Reserve(n);
            Clear();
            Append(other.m_pData, other.m_ByteLength, pos, count);
            return *this;
        }
        // The piece is the whole of the own text, so nothing has to move.
        if (pos == 0 && (count >= m_ByteLength))
            return *this;
        if (pos < m_ByteLength && count != 0) {
            if (IsUtf8Continuation(m_pData[pos]))
                StringDetail::ThrowRuntime("Illegal substring specified: First byte isn't an UTF-8 character.");
            if (count > m_ByteLength - pos)
                count = m_ByteLength - pos;
            // Source and target are the same block and may overlap, which memmove permits and
            // memcpy does not. For "abcdef" with pos 2 and count 3 the block then starts with
            // "cde", and the new length cuts off the rest.
            std::memmove(m_pData, m_pData + pos, count);
            m_ByteLength = count;
            m_pData[m_ByteLength] = '\0';
            m_CharCount = CountUtf8Characters(m_pData, m_ByteLength);
            return *this;
        }
        // Reached when the piece is empty, either because pos is at or behind the end or because
        // count is 0.
        Clear();
        return *this;
    }

    void Clear() noexcept
    {
        // Keeps the block and its capacity, so refilling the string needs no allocation up to the
        // old size. An empty string already has its terminator, which is why nothing is done for
        // it.
        if (m_ByteLength != 0) {
            m_ByteLength = 0;
            m_CharCount = 0;
            m_pData[0] = '\0';
            m_Inline[0] = '\0';
        }
    }

    void Swap(CQvStringEx& other) noexcept
    {
        if (this == &other)
            return;
        // Both states are read before anything changes, because IsOnHeap compares m_pData, which
        // the branches below reassign.
        const bool ownHeap = IsOnHeap();
        const bool otherHeap = other.IsOnHeap();
        if (ownHeap && otherHeap) {
            // With two blocks it is enough to exchange the pointers; the inline buffers hold
            // nothing in use.
            std::swap(m_pData, other.m_pData);
        } else if (ownHeap) {
            // One side owns a block: the other's inline text is copied over first, then the block
            // changes hands. m_pData must go back to the own m_Inline, since a pointer to the
            // other's buffer would dangle once that object is gone.
            std::memcpy(m_Inline, other.m_Inline, other.m_ByteLength + 1);
            other.m_pData = m_pData;
            m_pData = m_Inline;
        } else if (otherHeap) {
            std::memcpy(other.m_Inline, m_Inline, m_ByteLength + 1);
            m_pData = other.m_pData;
            other.m_pData = other.m_Inline;
        } else {
            // Both texts are inline and so fit in N bytes with their terminators. The two lengths
            // are still the old ones here; they are exchanged after the branches.
            char temp[N];
            std::memcpy(temp, m_Inline, m_ByteLength + 1);
            std::memcpy(m_Inline, other.m_Inline, other.m_ByteLength + 1);
            std::memcpy(other.m_Inline, temp, m_ByteLength + 1);
        }
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(m_ByteLength, other.m_ByteLength);
        std::swap(m_CharCount, other.m_CharCount);
    }

    // Takes over a malloc'ed block holding byteLength bytes of text in a block
    // of capacity bytes; the caller's pointer is set to null once it is owned.
    // A block too small for its text and terminator is refused and stays with
    // the caller.
    void Attach(char*& buffer, size_t byteLength, size_t capacity)
    {
        // Made before anything changes. The text must leave one byte for the terminator: 7 bytes
        // in a block of 8 are accepted, 8 bytes in it are refused.
        if (buffer != nullptr && capacity != 0 && byteLength >= capacity)
            StringDetail::ThrowInvalidArgument("Attached block is too small for its text.");
        if (buffer != nullptr && buffer == m_pData) {
            if (!IsOnHeap() && capacity > N)
                StringDetail::ThrowInvalidArgument("Attached block is too small for its text.");
            m_ByteLength = byteLength;
            m_Capacity = capacity;
            m_pData[m_ByteLength] = '\0';
            m_CharCount = CountUtf8Characters(m_pData, m_ByteLength);
            return;
        }
        if (IsOnHeap())
            std::free(m_pData);
        ResetInline();
        if (buffer == nullptr)
            return;
        // A block of capacity 0 has no room for a terminator. It is still taken from the caller
        // and freed, and the string stays empty.
        if (capacity == 0) {
            if (buffer != m_Inline)
                std::free(buffer);
            buffer = nullptr;
            return;
        }
        if (buffer == m_Inline) {
            // The inline buffer is always ours; only its fields change.
            if (capacity > N)
                StringDetail::ThrowInvalidArgument("Attached block is too small for its text.");
        } else {
            // From here on the block belongs to the string, which passes it to realloc in Reserve
            // and to free in the destructor; this is why it has to come from malloc.
            m_pData = buffer;
            m_Capacity = capacity;
        }
        buffer = nullptr;
        m_ByteLength = byteLength;
        m_pData[m_ByteLength] = '\0';
        // The caller supplies no character count, so it is worked out from the bytes.
        m_CharCount = CountUtf8Characters(m_pData, m_ByteLength);
    }

    // Uses the stored length, so NUL bytes inside the text are kept.
    void ToStdString(std::string& out) const { out.assign(m_pData, m_ByteLength); }

    // --- accessors --------------------------------------------------------

    const char* c_str() const noexcept { return m_pData; }
    size_t ByteLength() const noexcept { return m_ByteLength; }
    size_t CharLength() const noexcept { return m_CharCount; }
    // Size of the current block in bytes, terminator included; the longest text that fits without
    // growing is one byte less.
    size_t Capacity() const noexcept { return m_Capacity; }
    bool IsEmpty() const noexcept { return m_ByteLength == 0; }
    // Each non-ASCII character adds at least one continuation byte, so the two counts agree only
    // when the text has none. CompareNoCase and MapCase choose their fast paths by this.
    bool IsAscii() const noexcept { return m_CharCount == m_ByteLength; }

    // Byte at index i; index ByteLength() gives the terminator. Any index
    // beyond throws std::out_of_range.
    char ByteAtUnsecure(size_t i) const
    {
        if (i > m_ByteLength)
            StringDetail::ThrowOutOfRange("Byte index lies beyond the end of the string.");
        return m_pData[i];
    }

    // Number of bytes of the text equal to ch.
    size_t ContainsChar(char ch) const noexcept
    {
        // Compares bytes, so the result is a number of characters only for an ASCII ch. Split uses
        // it to size its vector.
        size_t n = 0;
        for (size_t i = 0; i < m_ByteLength; ++i)
            n += (m_pData[i] == ch) ? 1 : 0;
        return n;
    }

    // --- capacity -----------------------------------------------------------

    // Room for n bytes plus the terminator.
    void Reserve(size_t n)
    {
        // Adding 1 for the terminator would wrap around to 0 and make the request look satisfied.
        if (n == SIZE_MAX)
            StringDetail::ThrowSizeError();
        const size_t need = n + 1;
        if (need <= m_Capacity)
            return;
        size_t newCapacity;
        // Grows to double the capacity, or straight to the need if that is more. From 64 bytes, a
        // need of 65 gives 128 and a need of 200 gives 200. Comparing the difference avoids
        // computing 2 * m_Capacity before it is known not to overflow.
        if (need - m_Capacity > m_Capacity)
            newCapacity = need;
        else if (m_Capacity > SIZE_MAX / 2)
            newCapacity = need;
        else
            newCapacity = 2 * m_Capacity;
        if (IsOnHeap()) {
            // The result goes to a separate variable because a failing realloc leaves the old
            // block valid; the string still owns it when bad_alloc is thrown.
            void* block = std::realloc(m_pData, newCapacity);
            if (block == nullptr)
                throw std::bad_alloc();
            m_pData = static_cast<char*>(block);
        } else {
            void* block = std::malloc(newCapacity);
            if (block == nullptr)
                throw std::bad_alloc();
            // The inline text moves with its terminator. m_pData is switched afterwards, and from
            // then on IsOnHeap is true.
            std::memcpy(block, m_Inline, m_ByteLength + 1);
            m_pData = static_cast<char*>(block);
        }
        m_Capacity = newCapacity;
    }

    // Room for n bytes more than the current byte length.
    void ReserveAdditional(size_t n)
    {
        // Written as a subtraction so that the test itself cannot overflow; the 1 is the place for
        // the terminator.
        if (n > SIZE_MAX - 1 - m_ByteLength)
            StringDetail::ThrowSizeError();
        Reserve(m_ByteLength + n);
    }

    // --- appending ----------------------------------------------------------

    // Appends at most count bytes of buffer[0, bufferLength) from pos on.
    // The piece must start on the first byte of a character.
    CQvStringEx& Append(const char* buffer, size_t bufferLength, size_t pos, size_t count)
    {
        // Nothing to append is no error: a null buffer, an empty one, a pos at or beyond its end
        // and a count of 0 all leave the string as it is.
        if (buffer == nullptr || bufferLength == 0 || pos >= bufferLength || count == 0)
            return *this;
        // Only the first byte of the piece is tested. A caller who limits count must choose it so
        // that the piece also ends on a character boundary.
        if (IsUtf8Continuation(buffer[pos]))
            StringDetail::ThrowRuntime("Illegal (sub-)string specified: First byte isn't an UTF-8 character.");
        if (count == SIZE_MAX || count > bufferLength - pos)
            count = bufferLength - pos;
        const char* source = buffer + pos;
        // The piece may lie in this string's own block, which growth may move.
        const bool own =
            std::less_equal<const char*>()(m_pData, source) && std::less<const char*>()(source, m_pData + m_Capacity);
        // The offset must be taken before growth: realloc may free the old block, and source would
        // then point into it. Appending "ab" to itself keeps offset 0, grows, and copies from the
        // new block to give "abab".
        const size_t offset = own ? static_cast<size_t>(source - m_pData) : 0;
        ReserveAdditional(count);
        if (own)
            source = m_pData + offset;
        std::memmove(m_pData + m_ByteLength, source, count);
        // Adds the count of the new bytes alone, so the cost does not depend on the length of the
        // text already there.
        m_CharCount += CountUtf8Characters(m_pData + m_ByteLength, count);
        m_ByteLength += count;
        m_pData[m_ByteLength] = '\0';
        return *this;
    }

    CQvStringEx& Append(const char* text)
    {
        if (text != nullptr)
            Append(text, std::strlen(text), 0, SIZE_MAX);
        return *this;
    }

    CQvStringEx& Append(const std::string& text) { return Append(text.data(), text.size(), 0, SIZE_MAX); }

    CQvStringEx& Append(char ch)
    {
        // One byte can only be a complete character below 128. Allowing more would break the UTF-8
        // text and the step of one in m_CharCount.
        if (!IsAscii7(ch))
            StringDetail::ThrowInvalidArgument("Appending illegal character (exceeds ASCII-7)");
        ReserveAdditional(1);
        m_pData[m_ByteLength++] = ch;
        m_pData[m_ByteLength] = '\0';
        ++m_CharCount;
        return *this;
    }

    CQvStringEx& AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        // va_end must run on both ways out, so an exception is caught, the list closed and the
        // exception passed on.
        try {
            AppendFormatV(format, args);
        } catch (...) {
            va_end(args);
            throw;
        }
        va_end(args);
        return *this;
    }

    // printf-style output behind the text. The output is produced apart from
    // the string's block, so arguments may point into this string.
    CQvStringEx& AppendFormatV(const char* format, va_list args)
    {
        if (format == nullptr)
            return *this;
        // vsnprintf uses up the list it is given. The measuring pass works on a copy, which leaves
        // args fresh for the pass that writes.
        va_list measure;
        va_copy(measure, args);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        // Covers both a formatting error (negative) and an empty output (0); either leaves the
        // string unchanged.
        if (length < 1)
            return *this;
        const size_t size = static_cast<size_t>(length);
        if (size > SIZE_MAX - 1 - m_ByteLength)
            StringDetail::ThrowSizeError();
        char local[256];
        char* out = local;
        // Outputs of up to 255 bytes fit in the local array with their terminator; longer ones get
        // a temporary block, freed on the normal path and in the handler.
        if (size + 1 > sizeof local) {
            out = static_cast<char*>(std::malloc(size + 1));
            if (out == nullptr)
                throw std::bad_alloc();
        }
        const int written = std::vsnprintf(out, size + 1, format, args);
        try {
            if (written < 0)
                StringDetail::ThrowRuntime("Appended data would exceed allocated string buffer.");
            // The second pass may report another length than the first if an argument changed in
            // between. Taking the smaller value keeps the copy within the bytes that out holds.
            const size_t n = static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size;
            ReserveAdditional(n);
            std::memcpy(m_pData + m_ByteLength, out, n);
            m_CharCount += CountUtf8Characters(m_pData + m_ByteLength, n);
            m_ByteLength += n;
            m_pData[m_ByteLength] = '\0';
        } catch (...) {
            if (out != local)
                std::free(out);
            throw;
        }
        if (out != local)
            std::free(out);
        return *this;
    }

    CQvStringEx& Format(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        try {
            FormatV(format, args);
        } catch (...) {
            va_end(args);
            throw;
        }
        va_end(args);
        return *this;
    }

    CQvStringEx& FormatV(const char* format, va_list args)
    {
        // Formatted apart first, so that the old text may be an argument.
        CQvStringEx result;
        // After this, result owns the complete output, and no argument pointing into this string
        // is read again once Clear has run.
        result.AppendFormatV(format, args);
        Reserve(result.m_ByteLength);
        Clear();
        Append(result.m_pData, result.m_ByteLength, 0, SIZE_MAX);
        return *this;
    }

    // The second argument is the room to reserve and covers sign and digits of the longest value:
    // "-128" needs 4 of 5, "-32768" 6 of 7, "-2147483648" 11 of 12 and the smallest int64_t 20 of
    // 21.
    CQvStringEx& AppendInt8(int8_t value) { return AppendSigned<uint8_t>(value, 5); }
    CQvStringEx& AppendInt16(int16_t value) { return AppendSigned<uint16_t>(value, 7); }
    CQvStringEx& AppendInt32(int32_t value) { return AppendSigned<uint32_t>(value, 12); }
    CQvStringEx& AppendInt64(int64_t value) { return AppendSigned<uint64_t>(value, 21); }
    CQvStringEx& AppendUInt8(uint8_t value) { return AppendDigits<uint8_t>(value, 10, 5, false); }
    CQvStringEx& AppendUInt16(uint16_t value) { return AppendDigits<uint16_t>(value, 10, 7, false); }
    CQvStringEx& AppendUInt64(uint64_t value) { return AppendDigits<uint64_t>(value, 10, 22, false); }

    // Bases 2, 8, 10 and 16; digits from 10 on upper case, no prefix.
    CQvStringEx& AppendUInt32InBase(uint32_t value, uint32_t base)
    {
        size_t room;
        // The rooms cover the largest 32-bit value, which has 32 digits in base 2, 11 in base 8,
        // 10 in base 10 and 8 in base 16. Another base throws before the string is touched.
        switch (base) {
        case 2: room = 35; break;
        case 8: room = 13; break;
        case 10: room = 12; break;
        case 16: room = 11; break;
        default: StringDetail::ThrowRuntime("Invalid base specified for integer-to-string conversion.");
        }
        return AppendDigits<uint32_t>(value, base, room, false);
    }

    // UTF-16 text up to its NUL unit, converted to UTF-8. Coding errors throw
    // before the string changes.
    CQvStringEx& AppendUtf16(const char16_t* text)
    {
        if (text == nullptr || *text == 0)
            return *this;
        const size_t units = std::char_traits<char16_t>::length(text);
        // Measures first, which yields both the bytes to reserve and the number of code points
        // that WriteUtf16Counted adds to the character count.
        const Utf16Measure m = MeasureUtf16(text, units);
        ReserveAdditional(m.bytes);
        WriteUtf16Counted(text, units, m);
        return *this;
    }

    // --- sub-strings and editing ---------------------------------------------

    CQvStringEx Mid(size_t pos, size_t count) const
    {
        CQvStringEx result;
        // A start at or behind the end gives an empty result, whereas Erase throws for a start
        // behind the end.
        if (pos >= m_ByteLength)
            return result;
        const size_t rest = m_ByteLength - pos;
        const size_t n = count < rest ? count : rest;
        // Both ends must be character boundaries. In "aéb", Mid(1, 2) gives "é", while Mid(1, 1)
        // would cut it in half and throws. With the piece reaching the end, the second test reads
        // the terminator, which passes.
        if (IsUtf8Continuation(m_pData[pos]) || IsUtf8Continuation(m_pData[pos + n]))
            StringDetail::ThrowRuntime(
                "Taking substring up to an illegal position (not the first byte of a UTF-8 character).");
        result.Append(m_pData + pos, n, 0, n);
        return result;
    }

    CQvStringEx Right(size_t n) const
    {
        // Asking for more bytes than there are gives a copy of the whole text.
        if (n >= m_ByteLength)
            return *this;
        const size_t pos = m_ByteLength - n;
        if (IsUtf8Continuation(m_pData[pos]))
            StringDetail::ThrowRuntime(
                "Taking substring up to an illegal position (not the first byte of a UTF-8 character).");
        CQvStringEx result;
        result.Append(m_pData + pos, n, 0, n);
        return result;
    }

    // Removes count bytes from pos on; pos beyond the byte length throws
    // std::out_of_range.
    CQvStringEx& Erase(size_t pos, size_t count)
    {
        if (pos > m_ByteLength)
            StringDetail::ThrowOutOfRange("Erasing data beyond the end of the string.");
        if (count == 0)
            return *this;
        // A pos equal to the length passes, since it reads the terminator; the branch for the tail
        // below then removes 0 bytes.
        if (IsUtf8Continuation(m_pData[pos]))
            StringDetail::ThrowRuntime(
                "Erasing data from an illegal position (not the first byte of a UTF-8 character).");
        if (pos == 0 && count >= m_ByteLength) {
            Clear();
            return *this;
        }
        // Handles each count that reaches the end, SIZE_MAX included, so the sum pos + count
        // further down can neither overflow nor leave the text.
        if (m_ByteLength - pos <= count) {
            m_CharCount -= CountUtf8Characters(m_pData + pos, m_ByteLength - pos);
            m_ByteLength = pos;
            m_pData[m_ByteLength] = '\0';
            return *this;
        }
        if (IsUtf8Continuation(m_pData[pos + count]))
            StringDetail::ThrowRuntime(
                "Erasing data up to an illegal position (not the last byte of a UTF-8 character).");
        // The removed characters must be counted before memmove overwrites them.
        m_CharCount -= CountUtf8Characters(m_pData + pos, count);
        // The extra byte carries the terminator along, so none has to be written.
        std::memmove(m_pData + pos, m_pData + pos + count, m_ByteLength - pos - count + 1);
        m_ByteLength -= count;
        return *this;
    }

    // Removes leading and trailing white space of the classic locale.
    CQvStringEx& Trim() noexcept
    {
        size_t begin = 0;
        while (begin < m_ByteLength && StringDetail::IsClassicSpace(m_pData[begin]))
            ++begin;
        size_t end = m_ByteLength;
        // Stops at begin, so a text of nothing but white space ends with an empty range and a
        // length of 0.
        while (end > begin && StringDetail::IsClassicSpace(m_pData[end - 1]))
            --end;
        const size_t removed = m_ByteLength - (end - begin);
        if (removed == 0)
            return *this;
        std::memmove(m_pData, m_pData + begin, end - begin);
        m_ByteLength = end - begin;
        // Each removed byte was a complete character. "  é " has 5 bytes and 4 characters;
        // removing 3 leaves 2 bytes and 1 character.
        m_CharCount -= removed;
        m_pData[m_ByteLength] = '\0';
        return *this;
    }

    CQvStringEx& ReplaceAll(const CQvStringEx& from, const CQvStringEx& to)
    {
        // The text is rewritten in place, which would change an argument that is this same string.
        // The copies are other objects, so the nested call does not come here again.
        if (&from == this || &to == this) {
            const CQvStringEx fromCopy(from);
            const CQvStringEx toCopy(to);
            return ReplaceAll(fromCopy, toCopy);
        }
        const size_t fromLength = from.m_ByteLength;
        const size_t toLength = to.m_ByteLength;
        if (fromLength == 0 || fromLength > m_ByteLength)
            return *this;
        // One byte for one byte needs no list of hits and moves nothing.
        if (fromLength == 1 && toLength == 1) {
            const char f = from.m_pData[0];
            const char t = to.m_pData[0];
            for (size_t i = 0; i < m_ByteLength; ++i)
                if (m_pData[i] == f)
                    m_pData[i] = t;
            m_CharCount = CountUtf8Characters(m_pData, m_ByteLength);
            return *this;
        }
        // Collects all hits in the unchanged text, from left to right and without overlap: "aa" is
        // found in "aaaa" at 0 and 2, in "aaa" at 0 alone. Inserted text is therefore not searched
        // again.
        std::vector<size_t> hits;
        for (size_t pos = FindBytes(from.m_pData, fromLength, 0); pos != npos;) {
            hits.push_back(pos);
            const size_t next = pos + fromLength;
            pos = next < m_ByteLength ? FindBytes(from.m_pData, fromLength, next) : npos;
        }
        if (hits.empty())
            return *this;
        // A hit as long as the text is the whole text, so the replacement is a plain assignment.
        if (fromLength == m_ByteLength) {
            *this = to;
            return *this;
        }
        const size_t n = hits.size();
        // The difference may be negative and then wraps around, and the addition at the end wraps
        // it back. Three times "ab" by "c" gives 3 - 6, which lowers the count by 3.
        const size_t charDelta = n * to.m_CharCount - n * from.m_CharCount;  // modulo arithmetic
        if (fromLength == toLength) {
            for (size_t pos : hits)
                std::memcpy(m_pData + pos, to.m_pData, toLength);
        } else if (toLength < fromLength) {
            // Shrinking works from front to back, since the write position stays behind the bytes
            // still to be read. In "a--b--c" with "--" replaced by "+", the hits are 1 and 4; "b"
            // moves to 2 and "c" with the terminator to 4, giving "a+b+c" of length 7 - 2.
            size_t write = hits[0];
            for (size_t k = 0; k < n; ++k) {
                std::memcpy(m_pData + write, to.m_pData, toLength);
                write += toLength;
                const size_t readBegin = hits[k] + fromLength;
                // The last piece includes the terminator, hence the extra 1.
                const size_t readEnd = (k + 1 < n) ? hits[k + 1] : m_ByteLength + 1;
                std::memmove(m_pData + write, m_pData + readBegin, readEnd - readBegin);
                write += readEnd - readBegin;
            }
            m_ByteLength -= n * (fromLength - toLength);
        } else {
            const size_t grow = toLength - fromLength;
            // Dividing tests whether n * grow still fits without computing a product that could
            // overflow; grow is at least 1 in this branch.
            if (n > (SIZE_MAX - 1 - m_ByteLength) / grow)
                StringDetail::ThrowSizeError();
            const size_t newLength = m_ByteLength + n * grow;
            Reserve(newLength);
            size_t readEnd = m_ByteLength + 1;  // terminator included
            size_t writeEnd = newLength + 1;
            // Growing works from back to front, so that no byte is overwritten before it has
            // moved. In "a-b" with "-" replaced by "--", "b" and the terminator go from 2 to 3,
            // then "--" is written at 1. The bytes ahead of the first hit stay in place.
            for (size_t k = n; k-- > 0;) {
                const size_t readBegin = hits[k] + fromLength;
                const size_t tail = readEnd - readBegin;
                std::memmove(m_pData + writeEnd - tail, m_pData + readBegin, tail);
                writeEnd -= tail;
                std::memcpy(m_pData + writeEnd - toLength, to.m_pData, toLength);
                writeEnd -= toLength;
                readEnd = hits[k];
            }
            m_ByteLength = newLength;
        }
        m_CharCount += charDelta;
        return *this;
    }

    // --- case mapping ---------------------------------------------------------

    // ASCII text maps a-z byte by byte; other text goes through UTF-16 and the
    // wide-character case mapping of the locale.
    CQvStringEx& MakeUpper() { return MapCase(true); }
    CQvStringEx& MakeLower() { return MapCase(false); }

    // --- searching and comparing ----------------------------------------------

    // First occurrence of the NUL-terminated needle at or after pos;
    // needleLength only serves the check that the needle can fit.
    size_t Find(const char* needle, size_t needleLength, size_t pos) const
    {
        // An empty needle is not found, unlike in std::string, where it matches at pos.
        if (needle == nullptr || needleLength == 0)
            return npos;
        if (pos > m_ByteLength || needleLength > m_ByteLength - pos)
            return npos;
        // The length searched for is that of strlen, so the needle needs its terminator, and bytes
        // behind a NUL inside it take no part.
        return FindBytes(needle, std::strlen(needle), pos);
    }

    size_t Find(const CQvStringEx& needle, size_t pos) const { return Find(needle.m_pData, needle.m_ByteLength, pos); }

    bool StartsWith(char ch) const
    {
        if (!IsAscii7(ch))
            StringDetail::ThrowInvalidArgument("Looking for illegal character (exceeds ASCII-7)");
        return m_ByteLength != 0 && m_pData[0] == ch;
    }

    bool StartsWith(const char* prefix, size_t length, bool caseSensitive) const
    {
        // An empty or null prefix matches every string, the empty one included.
        if (prefix == nullptr || length == 0)
            return true;
        if (length > m_ByteLength)
            return false;
        if (caseSensitive)
            return std::memcmp(m_pData, prefix, length) == 0;
        // Ignores case for A-Z alone; the bytes of other letters must be equal.
        for (size_t i = 0; i < length; ++i)
            if (StringDetail::AsciiLower(static_cast<unsigned char>(m_pData[i])) !=
                StringDetail::AsciiLower(static_cast<unsigned char>(prefix[i])))
                return false;
        return true;
    }

    bool EndsWith(const char* suffix) const { return EndsWith(suffix, suffix == nullptr ? 0 : std::strlen(suffix)); }

    bool EndsWith(const char* suffix, size_t length) const
    {
        if (suffix == nullptr || length == 0)
            return true;
        if (length > m_ByteLength)
            return false;
        return std::memcmp(m_pData + m_ByteLength - length, suffix, length) == 0;
    }

    // -1, 0 or 1 by unsigned byte comparison; a prefix sorts first.
    int Compare(const char* text, size_t length) const
    {
        // A null text ranks as an empty one, so operator== with a null pointer is true for an
        // empty string.
        if (text == nullptr || length == 0)
            return m_ByteLength != 0 ? 1 : 0;
        const size_t common = m_ByteLength < length ? m_ByteLength : length;
        // memcmp compares as unsigned char, so bytes from 128 up sort behind ASCII, and valid
        // UTF-8 texts sort by code point. If the common part is equal, the length decides: "ab"
        // against "abc" gives -1.
        const int c = std::memcmp(m_pData, text, common);
        if (c != 0)
            return c < 0 ? -1 : 1;
        if (m_ByteLength == length)
            return 0;
        return m_ByteLength < length ? -1 : 1;
    }

    // -1, 0 or 1 ignoring case; text holds the given characters in bytes bytes.
    int CompareNoCase(const char* text, size_t characters, size_t bytes) const
    {
        if (text == nullptr || bytes == 0)
            return m_ByteLength != 0 ? 1 : 0;
        // Equal character and byte counts mean that both sides are ASCII, which allows folding
        // byte by byte without conversion.
        if (IsAscii() && characters == bytes) {
            const size_t common = m_ByteLength < bytes ? m_ByteLength : bytes;
            size_t i = 0;
            while (i < common && StringDetail::AsciiLower(static_cast<unsigned char>(m_pData[i])) ==
                                     StringDetail::AsciiLower(static_cast<unsigned char>(text[i])))
                ++i;
            if (i == common && m_ByteLength == bytes)
                return 0;
            // Past the common length the shorter side counts as its terminator.
            const unsigned char own =
                i < m_ByteLength ? StringDetail::AsciiLower(static_cast<unsigned char>(m_pData[i])) : 0;
            const unsigned char other = i < bytes ? StringDetail::AsciiLower(static_cast<unsigned char>(text[i])) : 0;
            return own < other ? -1 : 1;
        }
        return StringDetail::CompareNoCaseUtf16(m_pData, m_ByteLength, m_CharCount, text, bytes, characters);
    }

    // Byte position of the first decimal digit, or SIZE_MAX.
    size_t FindFirstDigit() const
    {
        const CQvStringEx& digits = DigitSet();
        if (!IsAscii()) {
            // Non-ASCII text must be valid UTF-8.
            std::u16string wide;
            // The converted text is not used further; the call serves its check of the encoding,
            // and the search below runs on the bytes.
            StringDetail::Utf8ToUtf16Bounded(wide, m_pData, m_CharCount, m_ByteLength);
        }
        const size_t limit = IsAscii() ? m_CharCount : m_ByteLength;
        // Byte positions can be returned directly, because in UTF-8 the bytes of a multi-byte
        // character are all 128 or more and cannot look like a digit.
        for (size_t i = 0; i < limit; ++i)
            if (m_pData[i] != '\0' && std::memchr(digits.m_pData, m_pData[i], digits.m_ByteLength))
                return i;
        return npos;
    }

    bool operator==(const CQvStringEx& other) const { return Compare(other.m_pData, other.m_ByteLength) == 0; }
    // A strict order by bytes, usable for keys of std::map and for std::sort.
    bool operator<(const CQvStringEx& other) const { return Compare(other.m_pData, other.m_ByteLength) < 0; }
    bool operator==(const std::string& other) const { return Compare(other.data(), other.size()) == 0; }
    bool operator==(const char* other) const { return Compare(other, other == nullptr ? 0 : std::strlen(other)) == 0; }

    // --- splitting and joining --------------------------------------------------

    // The pieces between separator bytes; empty pieces only with keepEmpty.
    void Split(std::vector<CQvStringEx>& pieces, char separator, bool keepEmpty) const
    {
        // This string may be an element of pieces, and clearing the vector would destroy the text
        // being split. The work then goes on from a local copy, which lies outside the vector.
        if (!pieces.empty() && std::less_equal<const CQvStringEx*>()(pieces.data(), this) &&
            std::less<const CQvStringEx*>()(this, pieces.data() + pieces.size())) {
            const CQvStringEx self(*this);
            self.Split(pieces, separator, keepEmpty);
            return;
        }
        pieces.clear();
        // There is at most one piece more than there are separators, so the vector does not
        // reallocate while it is filled.
        pieces.reserve(ContainsChar(separator) + 1);
        if (!IsAscii7(separator))
            StringDetail::ThrowInvalidArgument("Looking for illegal character (exceeds ASCII-7)");
        size_t start = 0;
        for (;;) {
            const void* hit =
                start < m_ByteLength ? std::memchr(m_pData + start, separator, m_ByteLength - start) : nullptr;
            if (hit == nullptr)
                break;
            const size_t p = static_cast<size_t>(static_cast<const char*>(hit) - m_pData);
            // Nothing lies between two separators, or ahead of a leading one.
            if (p == start) {
                if (keepEmpty)
                    pieces.push_back(EmptyString());
            } else {
                pieces.emplace_back();
                pieces.back().Append(m_pData, p, start, p - start);
            }
            start = p + 1;
        }
        // The rest behind the last separator. A separator at the very end adds no further piece:
        // "a,,b," with keepEmpty gives "a", "" and "b". An empty text gives one empty piece with
        // keepEmpty and none without.
        if (start < m_ByteLength) {
            pieces.emplace_back();
            pieces.back().Append(m_pData, m_ByteLength, start, SIZE_MAX);
        } else if (m_ByteLength == 0 && keepEmpty) {
            pieces.push_back(EmptyString());
        }
    }

    // Replaces the text by the non-empty elements of [first, last) joined with
    // separator; elements are CQvStringEx or std::string.
    template <class Iterator>
    CQvStringEx& Join(Iterator first, Iterator last, char separator)
    {
        using Element = std::remove_cv_t<std::remove_reference_t<decltype(*first)>>;
        // An element may be this very string, whose text Clear would wipe before it is read. In
        // that case the result is built in another string and swapped in. The range is walked
        // several times, so a single-pass iterator will not do.
        if constexpr (std::is_same_v<Element, CQvStringEx>) {
            for (Iterator it = first; it != last; ++it)
                if (&*it == this) {
                    CQvStringEx joined;
                    joined.Join(first, last, separator);
                    Swap(joined);
                    return *this;
                }
        }
        Clear();
        size_t total = 0;
        size_t nonEmpty = 0;
        for (Iterator it = first; it != last; ++it) {
            const size_t len = ElementLength(*it);
            if (len == 0)
                continue;
            // Leaves space for a separator and the terminator, so neither this sum nor the one in
            // Reserve can wrap.
            if (len > SIZE_MAX - 2 - total)
                StringDetail::ThrowSizeError();
            total += len + (nonEmpty != 0 ? 1 : 0);
            ++nonEmpty;
        }
        if (nonEmpty == 0)
            return *this;
        // The exact total is reserved once: "a", "" and "bc" joined by ',' need 1 + 1 + 2 = 4
        // bytes, as the empty element brings no separator.
        Reserve(total);
        bool firstPiece = true;
        for (Iterator it = first; it != last; ++it) {
            const size_t len = ElementLength(*it);
            if (len == 0)
                continue;
            if (!firstPiece)
                Append(separator);
            Append(ElementData(*it), len, 0, SIZE_MAX);
            firstPiece = false;
        }
        return *this;
    }

private:
    // The state is not stored but read from the pointer. m_pData may point into the object itself,
    // so an object must not be moved by copying its bytes.
    bool IsOnHeap() const noexcept { return m_pData != m_Inline; }

    // Sets the empty inline state without freeing. The caller must have released the old block or
    // handed it on beforehand.
    void ResetInline() noexcept
    {
        m_pData = m_Inline;
        m_CharCount = 0;
        m_ByteLength = 0;
        m_Capacity = N;
        m_Inline[0] = '\0';
    }

    // Moves other's content into this empty inline string; other is left empty.
    void TakeOver(CQvStringEx& other) noexcept
    {
        if (other.IsOnHeap())
            m_pData = other.m_pData;
        else
            std::memcpy(m_Inline, other.m_Inline, other.m_ByteLength + 1);
        m_CharCount = other.m_CharCount;
        m_ByteLength = other.m_ByteLength;
        m_Capacity = other.m_Capacity;
        // Without this both strings would point to the same block and free it twice.
        other.ResetInline();
    }

    // Replaces the text by n bytes at p (which may lie inside this string).
    void AssignBytes(const char* p, size_t n)
    {
        if (n != 0 && IsUtf8Continuation(p[0]))
            StringDetail::ThrowRuntime("Illegal (sub-)string specified: First byte isn't an UTF-8 character.");
        // The bytes may be a part of the own text, for which Reserve or Clear would destroy the
        // source. They are moved to the front instead; as they already lie in the block, no growth
        // is needed.
        const bool own =
            std::less_equal<const char*>()(m_pData, p) && std::less<const char*>()(p, m_pData + m_Capacity);
        if (own) {
            std::memmove(m_pData, p, n);
            m_ByteLength = n;
            m_pData[n] = '\0';
            m_CharCount = CountUtf8Characters(m_pData, n);
            return;
        }
        if (n != 0)
            Reserve(n);
        Clear();
        Append(p, n, 0, SIZE_MAX);
    }

    size_t FindBytes(const char* needle, size_t needleLength, size_t pos) const noexcept
    {
        if (pos > m_ByteLength)
            return npos;
        // Views carry their lengths, so NUL bytes inside the text do not end the search.
        return std::string_view(m_pData, m_ByteLength).find(std::string_view(needle, needleLength), pos);
    }

    template <class U, class S>
    CQvStringEx& AppendSigned(S value, size_t room)
    {
        const bool negative = value < 0;
        U magnitude = static_cast<U>(value);
        // Negating in the unsigned type also works for the smallest value, whose magnitude the
        // signed type cannot hold: int8_t -128 becomes 128 as uint8_t, and 0 - 128 cut to 8 bits
        // is 128 again.
        if (negative)
            magnitude = static_cast<U>(U(0) - magnitude);
        return AppendDigits<U>(magnitude, 10, room, negative);
    }

    template <class U>
    CQvStringEx& AppendDigits(U value, unsigned base, size_t room, bool negative)
    {
        // Reserves for the longest value of the type and not for the digits at hand. This is the
        // one step that can throw, and it comes before the first write.
        ReserveAdditional(room);
        char* out = m_pData + m_ByteLength;
        size_t n = 0;
        if (negative)
            out[n++] = '-';
        n += StringDetail::WriteDigits<U>(out + n, value, base);
        m_ByteLength += n;
        // A sign and digits are ASCII, so both counts rise by the same number.
        m_CharCount += n;
        m_pData[m_ByteLength] = '\0';
        return *this;
    }

    // Writes units of UTF-16 (already measured) behind the text; room is reserved.
    void WriteUtf16Counted(const char16_t* text, size_t units, const Utf16Measure& m)
    {
        // The byte length follows what was written, the character count follows the measure; m
        // must therefore belong to the same text and units.
        const size_t written = WriteUtf16AsUtf8(m_pData + m_ByteLength, text, units);
        m_ByteLength += written;
        m_CharCount += m.codePoints;
        m_pData[m_ByteLength] = '\0';
    }

    CQvStringEx& MapCase(bool upper)
    {
        // In ASCII text, upper and lower case differ by 32 and take one byte each, so the text
        // changes in place and the counts stay.
        if (IsAscii()) {
            const char lo = upper ? 'a' : 'A';
            const char hi = upper ? 'z' : 'Z';
            for (size_t i = 0; i < m_ByteLength; ++i)
                if (m_pData[i] >= lo && m_pData[i] <= hi)
                    m_pData[i] = static_cast<char>(upper ? m_pData[i] - ('a' - 'A') : m_pData[i] + ('a' - 'A'));
            return *this;
        }
        std::u16string wide;
        StringDetail::Utf8ToUtf16Bounded(wide, m_pData, m_CharCount, m_ByteLength);
        StringDetail::MapCase(wide, upper);
        // Measured again after mapping, because a mapped character may need another number of
        // bytes in UTF-8 than the original.
        const Utf16Measure m = MeasureUtf16(wide.data(), wide.size());
        Reserve(m.bytes);  // the old text stays until the new one is sure to fit
        Clear();
        WriteUtf16Counted(wide.data(), wide.size(), m);
        return *this;
    }

    // These overloads give Join the same access to both element types it accepts.
    static const char* ElementData(const CQvStringEx& s) noexcept { return s.m_pData; }
    static size_t ElementLength(const CQvStringEx& s) noexcept { return s.m_ByteLength; }
    static const char* ElementData(const std::string& s) noexcept { return s.data(); }
    static size_t ElementLength(const std::string& s) noexcept { return s.size(); }

    // Shared constants, built on first use.
    static const CQvStringEx& EmptyString()
    {
        // A function-local static is initialised once even when several threads arrive together.
        // Each N has its own instance.
        static const CQvStringEx empty;
        return empty;
    }
    static const CQvStringEx& DigitSet()
    {
        static const CQvStringEx digits("0123456789");
        return digits;
    }

    // Points to m_Inline or to a malloc'ed block that this object owns.
    char* m_pData;
    // Kept in step with m_ByteLength by each method that changes the text, so that CharLength and
    // IsAscii need no scan.
    size_t m_CharCount;
    size_t m_ByteLength;
    // Bytes in the block m_pData points to, terminator included; N while the text is inline.
    size_t m_Capacity;
    char m_Inline[N];
};

// 8 bytes for the pointer, 24 for the counts and 64 for the buffer. The sum holds for 64-bit
// targets; with 32-bit pointers and counts the check fails at compile time.
static_assert(sizeof(CQvStringEx<64>) == 96, "string object is data pointer, three counts and 64 bytes");

}  // namespace QvUtilityLib
