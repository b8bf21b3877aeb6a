#pragma once
// DescriptorShortage: leaves the process exactly a given number of free
// descriptors, by lowering its soft RLIMIT_NOFILE and filling the rest with
// descriptors of /dev/null; Release (and the destructor) frees them and puts
// the limit back.
//
// The whole process runs short, every thread in it: use it only in a child
// process of its own (a death-test child), never in a test process that other
// tests share.
//
//   EXPECT_EXIT({ QvTest::DescriptorShortage shortage(2); ...; std::exit(ok ? 0 : 1); },
//               ::testing::ExitedWithCode(0), "");

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace QvTest {

class DescriptorShortage {
public:
    explicit DescriptorShortage(size_t freeCount)
    {
        getrlimit(RLIMIT_NOFILE, &m_Saved);
        // A low limit keeps the filling short whatever the hard limit is.
        rlimit lowered = m_Saved;
        lowered.rlim_cur = std::min<rlim_t>(m_Saved.rlim_cur, static_cast<rlim_t>(HighestOpenDescriptor() + 1 + 64));
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                break;
            }
            m_Fillers.push_back(fd);
        }
        for (size_t i = 0; i < freeCount && !m_Fillers.empty(); ++i) {
            ::close(m_Fillers.back());
            m_Fillers.pop_back();
        }
    }
    ~DescriptorShortage() { Release(); }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    void Release()
    {
        for (const int fd : m_Fillers) {
            ::close(fd);
        }
        m_Fillers.clear();
        setrlimit(RLIMIT_NOFILE, &m_Saved);
    }

private:
    static int HighestOpenDescriptor()
    {
        int highest = 2;
        if (DIR* pDir = ::opendir("/proc/self/fd")) {
            while (const dirent* pEntry = ::readdir(pDir)) {
                highest = std::max(highest, std::atoi(pEntry->d_name));
            }
            ::closedir(pDir);
        }
        return highest;
    }

    rlimit m_Saved{};
    std::vector<int> m_Fillers;  // descriptors held to use up the limit
};

}  // namespace QvTest
