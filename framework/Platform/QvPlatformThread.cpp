#include "Platform/QvPlatformThread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <new>
#include <string>
#include <system_error>

namespace QvPlatform {

namespace {

// The calling thread's kernel id, read once: each read is a system call, and
// locks and callbacks ask for it many times per request. 0 until read.
thread_local uint32_t t_iThreadId = 0;

// A forked child's thread has a new id.
void ForgetThreadIdInChild()
{
    t_iThreadId = 0;
}

const int kForkHandlerRegistered = ::pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild);

}  // namespace

CPlatformThread* CPlatformThread::Start(Function function, void* arg, std::size_t /*stackSize*/)
{
    auto* t = new (std::nothrow) CPlatformThread;
    if (t == nullptr) {
        return nullptr;
    }
    try {
        t->m_thread = std::thread(&CPlatformThread::Run, t, function, arg);
    } catch (const std::system_error&) {
        delete t;
        return nullptr;
    }
    return t;
}

void CPlatformThread::Run(Function function, void* arg)
{
    function(arg);
    CMutexLock guard(m_lock);
    m_ended = true;
    m_endedCv.notify_all();
}

CPlatformThread::~CPlatformThread()
{
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();  // a thread cannot wait for itself
        } else {
            m_thread.join();
        }
    }
}

bool CPlatformThread::WaitForEnd(uint32_t timeoutMs)
{
    CMutexLock lock(m_lock);
    return lock.WaitFor(m_endedCv, std::chrono::milliseconds(timeoutMs),
                        [this]() QV_REQUIRES(m_lock) { return m_ended; });
}

bool CPlatformThread::IsCurrent() const
{
    return m_thread.get_id() == std::this_thread::get_id();
}

uint32_t CPlatformThread::CurrentThreadId()
{
    static_cast<void>(kForkHandlerRegistered);
    if (t_iThreadId == 0) {
        t_iThreadId = static_cast<uint32_t>(::syscall(SYS_gettid));
    }
    return t_iThreadId;
}

void CPlatformThread::SetCurrentThreadName(std::string_view name)
{
    std::size_t n = name.size() < 15 ? name.size() : 15;
    if (n < name.size()) {
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
            --n;  // do not split a UTF-8 character
        }
    }
    std::string osName(name.substr(0, n));
    ::pthread_setname_np(::pthread_self(), osName.c_str());
}

}  // namespace QvPlatform
