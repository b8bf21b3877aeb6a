#pragma once
// Re-entrant critical sections and the scoped lockers over them.

#include <cstdint>
#include <mutex>

namespace QvOrvane {

class CCritSection {
public:
    CCritSection();
    virtual ~CCritSection();
    CCritSection(const CCritSection&) = delete;
    CCritSection& operator=(const CCritSection&) = delete;

    // The owning thread may enter again; every entry needs one Leave.
    void Enter();
    void Leave();

private:
    std::recursive_mutex m_section;
};

class CCritSectionLocker {
public:
    // Locks at once when bLock is set; a null section makes the locker do nothing.
    CCritSectionLocker(CCritSection* pSection, bool bLock);
    explicit CCritSectionLocker(CCritSection* pSection);
    // Leaves the section as often as this locker still holds it.
    virtual ~CCritSectionLocker();
    CCritSectionLocker(const CCritSectionLocker&) = delete;
    CCritSectionLocker& operator=(const CCritSectionLocker&) = delete;

    void Lock();
    // Leaves once when this locker holds the section; otherwise does nothing.
    void Unlock();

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
