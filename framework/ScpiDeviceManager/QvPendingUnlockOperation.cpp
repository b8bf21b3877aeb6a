/*
 * Carries out a prepared lock release when its reference count falls to zero. The constructor
 * stores the lock's parameters and holds the source, Release counts down and deletes, and the
 * destructor makes the ReleaseLock call, so that call runs inside the last Release.
 */
#include "QvPendingUnlockOperation.h"

#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvSystemError.h"

namespace QvOrvane {

CScpiInstrumentLocking::CPendingUnlockOperation::CPendingUnlockOperation(uint32_t iInstrument, bool bSharedAccess,
                                                                         const SQvLockSource& lockSource)
    : m_iInstrument(iInstrument), m_bSharedAccess(bSharedAccess), m_LockSource(lockSource)
{
    // The destructor still passes this source to ReleaseLock, so it must stay alive until then. A
    // null source is accepted and is skipped here and there.
    if (m_LockSource.m_pSource != nullptr) {
        m_LockSource.m_pSource->AddRef();
    }
}

CScpiInstrumentLocking::CPendingUnlockOperation::~CPendingUnlockOperation()
{
    try {
        IQVInterfaceRegistration* registration = GetRootInterfaceRegistration();
        IQVScpiInstrumentLocking* locking =
            registration != nullptr ? QvQueryInterface<IQVScpiInstrumentLocking>(
                                          registration->GetRegisteredInterface(QvIID_IQVScpiInstrumentLocking))
                                    : nullptr;
        if (locking != nullptr) {
            uint32_t result = 0;
            locking->ReleaseLock(m_iInstrument, m_bSharedAccess, m_LockSource, &result);
        }
        // Comes after ReleaseLock, which still receives the source pointer.
        if (m_LockSource.m_pSource != nullptr) {
            m_LockSource.m_pSource->Release();
        }
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::CScpiInstrumentLocking::CPendingUnlockOperation::~CPendingUnlockOperation",
                        nullptr, "exception occured during destructor", 1);
    }
}

void* CScpiInstrumentLocking::CPendingUnlockOperation::GetInterface(int32_t id)
{
    return id == QvIID_IQVInterfaceBase ? static_cast<IQVInterfaceBase*>(this) : nullptr;
}

uint32_t CScpiInstrumentLocking::CPendingUnlockOperation::AddRef()
{
    return m_nReferences.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t CScpiInstrumentLocking::CPendingUnlockOperation::Release()
{
    uint32_t count = m_nReferences.load(std::memory_order_relaxed);
    // A plain decrement would wrap an unsigned 0 to 4294967295. A failed exchange reloads count,
    // so the zero test runs again. From 2 it stores 1 and returns 1; from 1 it stores 0 and
    // deletes.
    do {
        if (count == 0) {
            return 0;  // not counted up: nothing to drop
        }
    } while (!m_nReferences.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    const uint32_t left = count - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

void CScpiInstrumentLocking::CPendingUnlockOperation::ObjectFactoryDelete()
{
    // Serves an object that was never counted up, which Release would leave alone.
    if (m_nReferences.load(std::memory_order_acquire) != 0) {
        QV_REPORT_ERROR("m_nReferences == 0",
                        "QvOrvane::CScpiInstrumentLocking::CPendingUnlockOperation::ObjectFactoryDelete", nullptr,
                        "Object still has references.", -1);
        return;
    }
    delete this;
}

}  // namespace QvOrvane
