#pragma once
// Runs the built xvconvert as a child process, as a user does from a shell: arguments, extra
// environment, output and error text captured, exit code read back. start() leaves the child
// running so that a test can watch it, signal it or run a second one beside it; wait() ends it.
// A child still running after the guard's limit is killed and reported as hung, so a fault
// never hangs the test suite.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace xvtest {

inline std::filesystem::path builtXvconvert() { return std::filesystem::path(XV_BINARY_DIR) / "tools" / "xvconvert"; }

struct XvConvertResult {
    int exitCode = -1; // exit status, or 128 + signal when a signal ended it
    bool hung = false; // still running at the guard's limit, then killed
    std::string out;
    std::string err;
};

class XvConvertProcess {
public:
    XvConvertProcess() = default;
    XvConvertProcess(const XvConvertProcess&) = delete;
    XvConvertProcess& operator=(const XvConvertProcess&) = delete;
    ~XvConvertProcess()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        removeCaptures();
    }

    // environment: "NAME=value" entries added to (or replacing in) the test's own.
    bool start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        std::random_device rd;
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(rd());
        mOutPath = std::filesystem::temp_directory_path() / ("xv-run-out-" + tag);
        mErrPath = std::filesystem::temp_directory_path() / ("xv-run-err-" + tag);
        const std::string program = builtXvconvert().string();
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envp;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& extra : environment)
                replaced = replaced || entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
            if (!replaced)
                envp.push_back(entry);
        }
        envp.insert(envp.end(), environment.begin(), environment.end());
        std::vector<char*> av;
        for (std::string& a : argv)
            av.push_back(a.data());
        av.push_back(nullptr);
        std::vector<char*> ev;
        for (std::string& e : envp)
            ev.push_back(e.data());
        ev.push_back(nullptr);
        mPid = ::fork();
        if (mPid < 0)
            return false;
        if (mPid == 0) {
            const int out = ::open(mOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(mErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || in < 0)
                ::_exit(127);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execve(av[0], av.data(), ev.data());
            ::_exit(127);
        }
        return true;
    }

    pid_t pid() const { return mPid; }
    bool running() const
    {
        if (mPid <= 0)
            return false;
        int status = 0;
        const pid_t r = ::waitpid(mPid, &status, WNOHANG);
        if (r == mPid) {
            mFinished = true;
            mStatus = status;
        }
        return r == 0;
    }
    void signal(int number) const
    {
        if (mPid > 0 && !mFinished)
            ::kill(mPid, number);
    }

    XvConvertResult wait(std::chrono::seconds limit = std::chrono::seconds(300))
    {
        XvConvertResult result;
        if (mPid <= 0)
            return result;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!mFinished && running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!mFinished && running()) {
            result.hung = true;
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, &mStatus, 0);
            mFinished = true;
        }
        result.exitCode = WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : 128 + WTERMSIG(mStatus);
        mPid = -1;
        result.out = readAll(mOutPath);
        result.err = readAll(mErrPath);
        removeCaptures();
        return result;
    }

private:
    static std::string readAll(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void removeCaptures()
    {
        std::error_code ec;
        if (!mOutPath.empty())
            std::filesystem::remove(mOutPath, ec);
        if (!mErrPath.empty())
            std::filesystem::remove(mErrPath, ec);
    }

    pid_t mPid = -1;
    mutable bool mFinished = false;
    mutable int mStatus = 0;
    std::filesystem::path mOutPath;
    std::filesystem::path mErrPath;
};

// One run to its end.
inline XvConvertResult runXvconvert(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment = {},
                                    std::chrono::seconds limit = std::chrono::seconds(300))
{
    XvConvertProcess process;
    if (!process.start(arguments, environment))
        return {};
    return process.wait(limit);
}

} // namespace xvtest
