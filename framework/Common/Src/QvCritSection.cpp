#include "QvCritSection.h"

namespace QvOrvane {

// The lock operations (inline in the header) and the bodies below work an
// unannotated std::recursive_mutex, so they are left out of the analysis.

CCritSection::CCritSection() = default;
CCritSection::~CCritSection() = default;

CCritSectionLockerSupplier::CCritSectionLockerSupplier(CCritSection* pSection, bool /*bLock*/)
    : CCritSectionLocker(pSection, true), m_bReleased(false)
{
}

CCritSectionLockerSupplier::CCritSectionLockerSupplier(CCritSection* pSection)
    : CCritSectionLocker(pSection, true), m_bReleased(false)
{
}

QV_NO_THREAD_SAFETY_ANALYSIS void CCritSectionLockerSupplier::Relock()
{
    Lock();
    m_bReleased = false;
}

void CCritSectionLockerSupplier::RelockIfReleased()
{
    if (m_bReleased) {
        Relock();
    }
}

}  // namespace QvOrvane
