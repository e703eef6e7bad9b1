#pragma once

#include "support/HangBound.h"

#include <sys/ptrace.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>

namespace testsupport {

// A child process that runs `work` under this process's eye: it can be held
// where it enters a given system call, so that what another process does
// meanwhile meets it at that very point of its work, whatever the timing.
class HeldChild {
public:
    // Forks; the child waits to be run, then runs `work` and exits with what
    // it returns. A child still there after kHangBound is killed.
    explicit HeldChild(const std::function<int()>& work)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                ::_exit(kUntraceable);
            ::alarm(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(kHangBound).count()));
            ::raise(SIGSTOP);
            ::_exit(work());
        }
        if (m_pid < 0 || !wait() || !WIFSTOPPED(m_status))
            return;
        m_traced = ::ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
        if (!m_traced)
            ::kill(m_pid, SIGKILL);
    }
    ~HeldChild()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        while (m_pid > 0 && wait()) {
        }
    }
    HeldChild(const HeldChild&) = delete;
    HeldChild& operator=(const HeldChild&) = delete;

    // Runs the child until it enters the system call `number` (SYS_…) and
    // holds it there; false when it ended first or could not be traced.
    bool runUntilItCalls(long number)
    {
        int signal = 0;
        while (m_traced) {
            if (::ptrace(PTRACE_SYSCALL, m_pid, nullptr, signal) != 0 || !wait() || !WIFSTOPPED(m_status))
                return false;
            signal = 0;
            if (WSTOPSIG(m_status) != (SIGTRAP | 0x80)) {
                signal = WSTOPSIG(m_status); // the child's own signal, passed on
                continue;
            }
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, m_pid, sizeof info, &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && static_cast<long>(info.entry.nr) == number)
                return true;
        }
        return false;
    }

    // Lets the child go on, no longer held, and waits for its end: the status
    // it exited with, or -1 when it did not exit.
    int finish()
    {
        if (m_traced && ::ptrace(PTRACE_DETACH, m_pid, nullptr, nullptr) != 0)
            ::kill(m_pid, SIGKILL);
        m_traced = false;
        while (m_pid > 0 && wait()) {
        }
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

    // The status of a child that could not be traced.
    static constexpr int kUntraceable = 125;

private:
    bool wait()
    {
        pid_t got = 0;
        do
            got = ::waitpid(m_pid, &m_status, 0);
        while (got < 0 && errno == EINTR);
        if (got != m_pid) {
            m_pid = -1;
            m_traced = false;
            return false;
        }
        if (WIFEXITED(m_status) || WIFSIGNALED(m_status)) {
            m_pid = -1;
            m_traced = false;
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_status = 0;
    bool m_traced = false;
};

} // namespace testsupport
