// Helpers shared by the string tests.
#pragma once

#include "QvStringEx.h"

#include <gtest/gtest.h>

#include <string>

using Str = QvUtilityLib::CQvStringEx<64>;

// The explicit length keeps bytes behind an inner NUL, which building from c_str() alone would
// drop.
inline std::string Bytes(const Str& s)
{
    return std::string(s.c_str(), s.ByteLength());
}

// The invariants every operation keeps.
inline ::testing::AssertionResult Consistent(const Str& s)
{
    if (s.c_str()[s.ByteLength()] != '\0')
        return ::testing::AssertionFailure() << "no terminator at byte length";
    // Capacity includes the terminator: a text of 63 bytes needs a capacity of at least 64.
    if (s.ByteLength() + 1 > s.Capacity())
        return ::testing::AssertionFailure() << "byte length " << s.ByteLength() << " capacity " << s.Capacity();
    // The characters are counted afresh from the bytes, so a stored count that an operation forgot
    // to update shows up here.
    const size_t chars = QvUtilityLib::CountUtf8Characters(s.c_str(), s.ByteLength());
    if (chars != s.CharLength())
        return ::testing::AssertionFailure() << "character count " << s.CharLength() << ", text holds " << chars;
    return ::testing::AssertionSuccess();
}

// Runs f and checks that it throws E with exactly the given message.
template <class E, class F>
::testing::AssertionResult ThrowsWith(F&& f, const std::string& message)
{
    try {
        f();
    } catch (const E& e) {
        // The handler also takes types derived from E, so the message is what tells such errors
        // apart.
        if (message == e.what())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "message was \"" << e.what() << "\"";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "other exception: " << e.what();
    }
    // Reached only if f returned normally. An exception not derived from std::exception, unless it
    // is E, passes through to the caller.
    return ::testing::AssertionFailure() << "nothing thrown";
}
