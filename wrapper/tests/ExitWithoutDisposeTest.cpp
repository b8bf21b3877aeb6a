// A C caller that returns from main without DisposeWrapper exits cleanly: the helper
// program runs as a child with one and two handlers, with and without loaded data, and
// ends with status 0 and nothing on standard error (a sanitizer build reports there).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ChildEnd {
    bool exited = false;
    int status = -1;
    std::string errorText;
};

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the helper with the arguments, standard error into a file and standard output
// dropped; kills it after 60 s.
ChildEnd runHelper(const std::vector<std::string>& arguments)
{
    const std::string errorPath = "exit-helper-stderr.txt";
    std::vector<std::string> words{WRAPPER_EXIT_HELPER};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (fd < 0 || null < 0 || ::dup2(fd, STDERR_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ChildEnd end;
    if (child < 0)
        return end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        end.errorText = "killed after 60 s";
        return end;
    }
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.errorText = fileText(errorPath);
    return end;
}

struct ExitCase {
    const char* name;
    int handlers;
    bool loadEphemerides;
};

}  // namespace

TEST(ExitWithoutDispose, HandlersLeftAliveEndTheProcessCleanly)
{
    const std::string ephemeris = std::string(QV_SOURCE_DIR) + "/toolkit/tests/ephemeris/data/brdc0070.16n";
    const ExitCase cases[] = {
        {"one empty handler", 1, false},
        {"two empty handlers", 2, false},
        {"one loaded handler", 1, true},
        {"two loaded handlers", 2, true},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{std::to_string(c.handlers)};
        if (c.loadEphemerides)
            arguments.push_back(ephemeris);
        const ChildEnd end = runHelper(arguments);
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(end.errorText, "");
        // The logs were written to the end: the last handler's start is in both.
        EXPECT_NE(fileText("exit-debug.log").find("[Wrapper::Initialize] done."), std::string::npos);
        EXPECT_NE(fileText("exit-normal.log").find("[Wrapper::Initialize] '57394;0"), std::string::npos);
    }
}
