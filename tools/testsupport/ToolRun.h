#pragma once
// Runs a built program from a test as a user would: to its end keeping what it printed, or alongside the test
// reading what it prints until told to stop.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct ToolRun {
    int exitCode = -1;   // -1: it could not be started, or a signal ended it
    std::string output;  // stdout and stderr together
};

// `whileUp` sees the first line (the tools print their port there) while the program still runs; the
// program's own bounds keep the run short.
inline ToolRun RunTool(const std::string& program, const std::string& arguments,
                       const std::function<void(const std::string& firstLine)>& whileUp = {}) {
    ToolRun run;
    FILE* pipe = ::popen((program + " " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char line[2048];
    bool first = true;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        run.output += line;
        if (first && whileUp) whileUp(line);
        first = false;
    }
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Runs the program with `args` as they are (no shell), its stdout and stderr written to the files (made or
// emptied first; "/dev/null" drops one). Its exit code; -1 when it could not start or a signal ended it.
inline int SpawnTool(const std::string& program, std::vector<std::string> args, const std::string& outFile,
                     const std::string& errFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int code = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return code;
}

// A program started by StartChild, running beside the test.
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
inline Child StartChild(const std::string& exe, const std::vector<std::string>& args,
                        bool quietErrors = false) {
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

}  // namespace testsupport
