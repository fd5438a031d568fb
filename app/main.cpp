// qvclient: plays the engine's part of starting the first scene and running frames.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/ClientRun.h"
#include "engine/content/Application.h"
#include "engine/core/Build.h"

namespace {

// The only state the signal handler touches. A handler can interrupt the program at almost any
// point, where logging or allocating is not allowed, so it just raises this flag and the frame
// loop does the actual stopping.
std::atomic<bool> stopSignal{false};

void OnSignal(int) {
    stopSignal.store(true);
}

void PrintUsage() {
    std::fprintf(
        stderr,
        "usage: qvclient --package DIR --data DIR [--settings FILE] [--frames N] [--fast] [--lua FILE]\n"
        "                [--input FILE] [--frame-log FILE]\n"
        "  --settings FILE  a JSON object of settings read over the package's free settings\n"
        "  --input FILE     a pointer script whose blocks the scripts replay (engine.Input.Replay)\n"
        "  --frame-log FILE developer builds: the render passes of the last frame, written at the end\n");
}

}  // namespace

int main(int argc, char** argv) {
    engine::Application::SetCommandLine(std::vector<std::string>(argv, argv + argc));
    app::RunOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument as the option's value and moves i onto it, so the loop does
        // not read it again as an option. Whatever follows is accepted, dashes or not: in "--lua
        // --fast" the value is "--fast".
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--package" || arg == "--data" || arg == "--settings" || arg == "--frames" ||
            arg == "--lua" || arg == "--input" || arg == "--frame-log") {
            auto v = value();
            if (!v) {
                std::fprintf(stderr, "qvclient: %s needs a value\n", arg.c_str());
                PrintUsage();
                return 2;
            }
            // At most one of these tests matches for a given argument. When an option is repeated,
            // the later value replaces the earlier one.
            if (arg == "--package") options.packageDir = *v;
            if (arg == "--data") options.dataDir = *v;
            if (arg == "--settings") options.settingsFile = *v;
            if (arg == "--input") options.inputFile = *v;
            if (arg == "--frame-log") {
                if (!engine::Build::IsDeveloper()) {
                    std::fprintf(stderr, "qvclient: --frame-log is only in developer builds\n");
                    return 2;
                }
                options.frameLogFile = *v;
            }
            if (arg == "--lua") {
                // The error_code overload reports a missing or unreachable path as false instead
                // of throwing. Checking here ends the run at once, whereas LuaFileRun would find
                // out only after frames had run and the scripts had launched.
                std::error_code ec;
                if (!std::filesystem::is_regular_file(*v, ec)) {
                    std::fprintf(stderr, "qvclient: --lua needs a script file, '%s' is none\n", v->c_str());
                    return 2;
                }
                options.luaFile = *v;
            }
            if (arg == "--frames") {
                char* end = nullptr;
                // strtoll sets errno on a range error but does not clear it on success, so an old
                // value would be mistaken for an overflow.
                errno = 0;
                const long long n = std::strtoll(v->c_str(), &end, 10);
                // Refuses text without digits ("abc" or an empty value), trailing characters
                // ("10x") and negative numbers. A negative maxFrames means no limit, which is
                // therefore had only by leaving the option out. Zero is accepted: the client
                // starts up, runs no frame and shuts down.
                if (end == v->c_str() || *end != '\0' || n < 0) {
                    std::fprintf(stderr, "qvclient: --frames takes a whole number, not '%s'\n", v->c_str());
                    return 2;
                }
                // strtoll caps a bigger number at its largest value: a limit nobody asked for.
                if (errno == ERANGE) {
                    std::fprintf(stderr, "qvclient: --frames takes at most %lld, not '%s'\n",
                                 std::numeric_limits<long long>::max(), v->c_str());
                    return 2;
                }
                options.maxFrames = n;
            }
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--help" || arg == "-h") {
            PrintUsage();
            return 0;
        } else {
            std::fprintf(stderr, "qvclient: unknown argument '%s'\n", arg.c_str());
            PrintUsage();
            return 2;
        }
    }
    // Checked after the loop, so the options may come in any order. An empty value counts as
    // missing.
    if (options.packageDir.empty() || options.dataDir.empty()) {
        PrintUsage();
        return 2;
    }

    // Zero initialization leaves sa_flags at 0, so the handler stays installed after the first
    // signal.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A closed terminal (SIGHUP) stops the client as SIGINT and SIGTERM do, through the quit moment.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    // A closed stdout or stderr must not end the client before its quit moment: writes to it fail instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    // The handlers are in place before RunClient begins, so a signal during start-up is
    // remembered: start-up finishes, and the loop ends before its first frame.
    options.stopRequested = [] { return stopSignal.load(); };

    // The result becomes the exit status. It shares 2 with the argument errors above, while 3
    // comes only from a script failure inside the run.
    return app::RunClient(options);
}
