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

    // The owning thread may enter again; every entry needs one Leave.
    void Enter() QV_ACQUIRE();
    void Leave() QV_RELEASE();

private:
    std::recursive_mutex m_section;
};

class QV_SCOPED_CAPABILITY CCritSectionLocker {
public:
    // Locks at once when bLock is set; a null section makes the locker do nothing.
    // The thread-safety analysis takes both constructors as entering the
    // section, so code it checks constructs with bLock set.
    CCritSectionLocker(CCritSection* pSection, bool bLock) QV_ACQUIRE(pSection);
    explicit CCritSectionLocker(CCritSection* pSection) QV_ACQUIRE(pSection);
    // Leaves the section as often as this locker still holds it.
    virtual ~CCritSectionLocker() QV_RELEASE();
    CCritSectionLocker(const CCritSectionLocker&) = delete;
    CCritSectionLocker& operator=(const CCritSectionLocker&) = delete;

    void Lock() QV_ACQUIRE();
    // Leaves once when this locker holds the section; otherwise does nothing.
    void Unlock() QV_RELEASE();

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
