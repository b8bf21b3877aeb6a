#pragma once
// Lock annotations for clang's thread-safety analysis (-Wthread-safety); they
// expand to nothing under other compilers, so they never change the code.
//
// A lock type is a capability, and a locker over it a scoped capability:
//   class QV_CAPABILITY("mutex") CCritSection { void Enter() QV_ACQUIRE(); ... };
// A member names the lock that guards it, and a helper the lock it needs:
//   std::string m_sText QV_GUARDED_BY(m_Lock);
//   void ClearLocked() QV_REQUIRES(m_Lock);
// A public call that takes the lock itself may say so, so that a caller
// holding it is told:
//   void Clear() QV_EXCLUDES(m_Lock);
// A call that returns the lock lets callers name it in their own annotations:
//   CCritSection& GetLock() QV_RETURN_CAPABILITY(m_Lock);
// Where a correct pattern is beyond the analysis (a lock reached through
// another object, taken on a condition, or left and taken again for a
// callee), mark that one function QV_NO_THREAD_SAFETY_ANALYSIS and say why.
// scripts/clang-check.sh builds the framework with the analysis as errors.

#if defined(__clang__) && defined(__has_attribute)
#if __has_attribute(capability)
#define QV_THREAD_ANNOTATION(x) __attribute__((x))
#endif
#endif
#ifndef QV_THREAD_ANNOTATION
#define QV_THREAD_ANNOTATION(x)
#endif

#define QV_CAPABILITY(x) QV_THREAD_ANNOTATION(capability(x))
#define QV_SCOPED_CAPABILITY QV_THREAD_ANNOTATION(scoped_lockable)
#define QV_GUARDED_BY(x) QV_THREAD_ANNOTATION(guarded_by(x))
#define QV_PT_GUARDED_BY(x) QV_THREAD_ANNOTATION(pt_guarded_by(x))
#define QV_ACQUIRE(...) QV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define QV_RELEASE(...) QV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define QV_TRY_ACQUIRE(...) QV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define QV_REQUIRES(...) QV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define QV_EXCLUDES(...) QV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define QV_RETURN_CAPABILITY(x) QV_THREAD_ANNOTATION(lock_returned(x))
#define QV_NO_THREAD_SAFETY_ANALYSIS QV_THREAD_ANNOTATION(no_thread_safety_analysis)
