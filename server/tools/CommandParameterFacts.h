#pragma once
// What the command trees do not say of a parameter: its unit, its range, what a left-out
// parameter means and, for the headers whose state no CONFigure query answers, the value at
// power-on and after *RST. One row per header that takes a parameter; velgor_command_table
// refuses to write the page when a header with parameters has no row or a row names no
// header, and it checks each probed range against the GNSS database's setters.

#include <cstdint>
#include <span>

namespace Taviron::CommandTable {

// How a probed integer setting treats the value one above its range.
enum class EBeyond : std::uint8_t {
    None,     // not probed
    Refused,  // low and high are taken; low - 1 (when low > 0 and no rule refuses it) and high + 1 are refused
    Clamped,  // low and high are taken; high + 1 is taken and read back as high
    Open,     // low and high are taken; high is the largest value the parameter carries
};

struct SParameterFacts {
    const char* header;   // the header as the page writes it (long form, mnemonic case)
    const char* unit;     // "" for none
    const char* range;    // the values taken, and what a left-out parameter means
    const char* powerOn;  // "" where a CONFigure query answers it, or where there is no state
    const char* reset;    // after *RST (or SYSTem:PRESet); "" as for powerOn
    EBeyond beyond = EBeyond::None;
    std::int64_t low = 0;
    std::int64_t high = 0;
};

std::span<const SParameterFacts> ParameterFacts();

}  // namespace Taviron::CommandTable
