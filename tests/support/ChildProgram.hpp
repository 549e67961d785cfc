// A program run as a user runs it, for the tests of the built executables:
// a child process on the X display (the test's own), its standard output and
// error going to files that the test reads back, its windows seen from
// outside (support/X11Windows.hpp) and its exit status.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.hpp"
#include "support/X11Windows.hpp"

namespace testsupport {

class ChildProgram {
public:
    // Without a display, the program runs with DISPLAY and WAYLAND_DISPLAY
    // unset. env entries ("NAME=value") are added to its environment.
    ChildProgram(const std::string& executable, const std::vector<std::string>& args, bool display = true,
                 const std::vector<std::string>& env = {}) {
        out_ = dir_.file("out");
        err_ = dir_.file("err");
        std::vector<std::string> argv = {executable};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            const int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(o, 1);
            dup2(e, 2);
            if (!display) {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
            }
            for (const std::string& entry : env) {
                const size_t eq = entry.find('=');
                setenv(entry.substr(0, eq).c_str(), eq == std::string::npos ? "" : entry.c_str() + eq + 1, 1);
            }
            std::vector<char*> raw;
            for (std::string& a : argv)
                raw.push_back(a.data());
            raw.push_back(nullptr);
            execv(raw[0], raw.data());
            _exit(127);
        }
    }
    ~ChildProgram() {
        if (status_ == kRunning) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The exit status once the program has ended, -1 when it is still
    // running after the wait, -2 when it died of a signal.
    int wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (status_ == kRunning) {
            int s = 0;
            if (waitpid(pid_, &s, WNOHANG) == pid_) {
                status_ = WIFEXITED(s) ? WEXITSTATUS(s) : -2;
                break;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

    // Waits until the program shows exactly these window titles (in any order).
    bool showsWindows(std::vector<std::string> expected,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::sort(expected.begin(), expected.end());
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            auto now = x11windows::titles(pid_);
            std::sort(now.begin(), now.end());
            if (now == expected) return true;
            if (status_ != kRunning || wait(std::chrono::milliseconds(0)) != -1) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::vector<std::string> windows() const { return x11windows::titles(pid_); }
    int pid() const { return pid_; }
    bool close(const std::string& title) { return x11windows::requestClose(pid_, title); }
    bool ctrl(const std::string& title, const std::string& key) {
        return x11windows::pressWithControl(pid_, title, key);
    }
    std::string err() const { return readAll(err_); }
    std::string out() const { return readAll(out_); }

private:
    static constexpr int kRunning = -100;
    TempDir dir_;
    std::string out_, err_;
    pid_t pid_ = -1;
    int status_ = kRunning;
};

// The titles as one text, for failure messages.
inline std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v)
        s += "[" + x + "]";
    return s;
}

} // namespace testsupport
