#pragma once
// Runs one of the tool programs to its end from a test and keeps what it printed.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace tools::test {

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

}  // namespace tools::test
