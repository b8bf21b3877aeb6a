#pragma once
// CScpiInstrumentLocking::CPendingUnlockOperation: a lock release prepared by
// ReleaseLockPending. Dropping the last reference releases the lock through the
// instrument locking registered at the root (dropped silently when none is
// registered any more) and then the reference on the source identity.
//
// Thread-safe: the count is atomic, and the release runs on whichever thread
// drops the last reference (it takes the locking part's lock).

#include <atomic>
#include <cstdint>

#include "QvScpiInstrumentLocking.h"

namespace QvOrvane {

class CScpiInstrumentLocking::CPendingUnlockOperation final : public virtual IQVInterfaceBase {
public:
    // Takes a reference on the source identity; the count starts at 0.
    CPendingUnlockOperation(uint32_t iInstrument, bool bSharedAccess, const SQvLockSource& lockSource);
    CPendingUnlockOperation(const CPendingUnlockOperation&) = delete;
    CPendingUnlockOperation& operator=(const CPendingUnlockOperation&) = delete;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    // Answers only the base id (-10).
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override;
    // The last one releases the lock and deletes the object.
    uint32_t Release() override;
    bool IsReferenceCounted() override { return true; }
    // Reports "Object still has references." and keeps the object while counted.
    void ObjectFactoryDelete() override;

private:
    ~CPendingUnlockOperation();

    uint32_t m_iInstrument;
    bool m_bSharedAccess;
    SQvLockSource m_LockSource;
    std::atomic<uint32_t> m_nReferences{0};
};

}  // namespace QvOrvane
