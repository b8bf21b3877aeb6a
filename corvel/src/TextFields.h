#pragma once
// Small text helpers of the library's text forms: blank trimming, splitting at one
// separator and strict base-10 integer parsing. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvel {

// The text without leading and trailing blanks (spaces and tabs).
std::string_view Trim(std::string_view text);

// The pieces between separators; "a;;b" gives three pieces, "" one empty piece.
std::vector<std::string_view> Split(std::string_view text, char separator);

// A whole text (after trimming) as a signed 32-bit base-10 number with an optional sign;
// nullopt for anything else, an empty text or an overflow.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// A whole text (after trimming) as a finite double in the C locale; nullopt otherwise.
std::optional<double> ParseDouble(std::string_view text);

}  // namespace corvel
