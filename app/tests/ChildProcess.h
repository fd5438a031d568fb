#pragma once
// Runs a built program from a test as a user would, reading what it prints.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace app::test {

struct Child {
    pid_t pid = -1;
    int out = -1;
    int status = -1;
    std::string text;

    // Reads until the text contains `wanted` or the time runs out.
    bool ReadUntil(const std::string& wanted, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (text.find(wanted) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return text.find(wanted) != std::string::npos;
            text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // Reads the rest and reaps the child once; later calls give the same status.
    int Wait() {
        if (pid <= 0) return status;
        char buf[4096];
        ssize_t n;
        while ((n = read(out, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        int raw = 0;
        waitpid(pid, &raw, 0);
        close(out);
        pid = -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status;
    }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        Wait();
    }
};

// Runs exe; stdout (and stderr unless `quietErrors`) go to the pipe the child's text is read from.
inline Child Start(const std::string& exe, const std::vector<std::string>& args, bool quietErrors = false) {
    int fds[2];
    EXPECT_EQ(0, pipe(fds));
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(fds[1], 1);
        if (quietErrors) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
        } else {
            dup2(fds[1], 2);
        }
        close(fds[0]);
        close(fds[1]);
        std::vector<std::string> copy = args;
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    child.out = fds[0];
    return child;
}

// Each wanted text appears, after the one before it.
inline testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& wanted) {
    size_t at = 0;
    for (const std::string& line : wanted) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return testing::AssertionFailure() << "missing, or out of order: \"" << line << "\"\n" << text;
        at = found + line.size();
    }
    return testing::AssertionSuccess();
}

}  // namespace app::test
