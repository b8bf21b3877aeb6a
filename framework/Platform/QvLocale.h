// Locale for wide-character case mapping (C.UTF-8 stands in for the
// English (United States) wide-character tables).
#pragma once

#include <locale.h>
#include <wctype.h>

namespace QvPlatform {

// Owns one locale object for the lifetime of a single operation.
class CQvCaseLocale {
public:
    // Throws std::runtime_error when no UTF-8 locale is available.
    CQvCaseLocale();
    ~CQvCaseLocale();
    CQvCaseLocale(const CQvCaseLocale&) = delete;
    CQvCaseLocale& operator=(const CQvCaseLocale&) = delete;

    wint_t ToUpper(wint_t ch) const;
    wint_t ToLower(wint_t ch) const;

private:
    locale_t m_Locale;
};

}  // namespace QvPlatform
