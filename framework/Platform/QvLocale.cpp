/*
 * Maps the case of wide characters through a private locale object, so the result does not depend
 * on the locale set for the process.
 */
#include "Platform/QvLocale.h"

#include <wctype.h>
#include <stdexcept>

namespace QvPlatform {

CQvCaseLocale::CQvCaseLocale()
{
    m_Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (m_Locale == static_cast<locale_t>(0))
        m_Locale = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    // Throwing here means the destructor never runs, so freelocale never receives a null locale.
    if (m_Locale == static_cast<locale_t>(0))
        throw std::runtime_error("Locale C.UTF-8 for case mapping is not available.");
}

CQvCaseLocale::~CQvCaseLocale()
{
    freelocale(m_Locale);
}

wint_t CQvCaseLocale::ToUpper(wint_t ch) const
{
    return towupper_l(ch, m_Locale);
}

wint_t CQvCaseLocale::ToLower(wint_t ch) const
{
    return towlower_l(ch, m_Locale);
}

}  // namespace QvPlatform
