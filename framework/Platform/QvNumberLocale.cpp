#include "Platform/QvNumberLocale.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>

namespace QvPlatform {
namespace {
locale_t ClassicLocale() noexcept
{
    // Built once, on first use; kept for the life of the process.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}
}  // namespace

double StrToDoubleC(const char* text, char** end) noexcept
{
    const locale_t loc = ClassicLocale();
    if (loc == static_cast<locale_t>(0))
        return std::strtod(text, end);
    return strtod_l(text, end, loc);
}
}  // namespace QvPlatform
