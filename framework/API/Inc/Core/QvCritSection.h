#pragma once
// Re-entrant critical sections and the scoped lockers over them.

#include <cstdint>
#include <mutex>

#include "QvThreadAnnotations.h"

namespace QvOrvane {

class QV_CAPABILITY("mutex") CCritSection {
public:
    CCritSection();
    virtual ~CCritSection();
    CCritSection(const CCritSection&) = delete;
    CCritSection& operator=(const CCritSection&) = delete;

    // The owning thread may enter again; every entry needs one Leave. Inline:
    // a request crosses dozens of these.
    QV_NO_THREAD_SAFETY_ANALYSIS void Enter() QV_ACQUIRE() { m_section.lock(); }
    QV_NO_THREAD_SAFETY_ANALYSIS void Leave() QV_RELEASE() { m_section.unlock(); }

private:
    std::recursive_mutex m_section;
};

class QV_SCOPED_CAPABILITY CCritSectionLocker {
public:
    // Locks at once when bLock is set; a null section makes the locker do nothing.
    // The thread-safety analysis takes both constructors as entering the
    // section, so code it checks constructs with bLock set.
    QV_NO_THREAD_SAFETY_ANALYSIS CCritSectionLocker(CCritSection* pSection, bool bLock) QV_ACQUIRE(pSection)
        : m_pSection(pSection), m_nEntryCount(0)
    {
        if (bLock) {
            Lock();
        }
    }
    QV_NO_THREAD_SAFETY_ANALYSIS explicit CCritSectionLocker(CCritSection* pSection) QV_ACQUIRE(pSection)
        : CCritSectionLocker(pSection, true)
    {
    }
    // Leaves the section as often as this locker still holds it.
    // (Leave never throws: the mutex is the caller's own.)
    QV_NO_THREAD_SAFETY_ANALYSIS virtual ~CCritSectionLocker() QV_RELEASE()
    {
        while (m_nEntryCount > 0) {
            Unlock();
        }
    }
    CCritSectionLocker(const CCritSectionLocker&) = delete;
    CCritSectionLocker& operator=(const CCritSectionLocker&) = delete;

    QV_NO_THREAD_SAFETY_ANALYSIS void Lock() QV_ACQUIRE()
    {
        if (m_pSection != nullptr) {
            m_pSection->Enter();
            ++m_nEntryCount;
        }
    }
    // Leaves once when this locker holds the section; otherwise does nothing.
    QV_NO_THREAD_SAFETY_ANALYSIS void Unlock() QV_RELEASE()
    {
        if (m_pSection != nullptr && m_nEntryCount > 0) {
            --m_nEntryCount;
            m_pSection->Leave();
        }
    }

    uint32_t GetEntryCount() const { return m_nEntryCount; }

private:
    CCritSection* m_pSection;
    uint32_t m_nEntryCount;
};

class CCritSectionLockerSupplier : private CCritSectionLocker {
public:
    CCritSectionLockerSupplier(CCritSection* pSection, bool bLock);
    explicit CCritSectionLockerSupplier(CCritSection* pSection);
    ~CCritSectionLockerSupplier() override = default;

    void Relock();
    void RelockIfReleased();

private:
    bool m_bReleased;
};

}  // namespace QvOrvane
