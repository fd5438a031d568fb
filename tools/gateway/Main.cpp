// qvgateway: the local test gateway as a program (usage in tools/gateway/README.md). Prints "port N" on
// stdout once listening, logs to stderr, exits 0 when it stops at its bounds, 1 when it cannot start and
// 2 on bad arguments.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/gateway/GatewayPeer.h"
#include "tools/gateway/GatewayScript.h"

namespace {

constexpr int kExitCannotStart = 1;
// Also returned for a script or key file that cannot be read or parsed, since main reports those
// through BadArguments too.
constexpr int kExitBadArguments = 2;

constexpr char kUsage[] =
    "usage: qvgateway --key-file FILE [--script FILE] [--port N] [--listen ADDRESS]... [--rsa-bits "
    "1024|2048]\n"
    "                 [--max-seconds S] [--max-connections N] [--transport tcp|websocket]\n";

// Hands back the exit code so that main can report and leave in one statement.
int BadArguments(const std::string& message) {
    std::fprintf(stderr, "qvgateway: %s\n%s", message.c_str(), kUsage);
    return kExitBadArguments;
}

// Takes the whole text or nothing: from_chars stops at the first character it cannot use, so for
// "80x" `end` is short of the text's end and the call fails. Blanks and a leading plus are refused
// as well, and `*out` keeps its old value on failure.
template <typename T>
bool ParseNumber(std::string_view text, T min, T max, T* out) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return false;
    *out = value;
    return true;
}

// std::stod throws when there is no number or it does not fit a double; both become a plain false
// here. `used` must reach the end of the text, so "5s" fails with `used` at 1.
bool ParseSeconds(std::string_view text, double* out) {
    try {
        std::size_t used = 0;
        const double value = std::stod(std::string(text), &used);
        // Written as a negated comparison so that "nan", which stod accepts, is refused along with
        // negative values.
        if (used != text.size() || !(value >= 0)) return false;
        *out = value;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An empty optional, string or list means the flag was not given, which lets main override only
// those script values that the command line names.
struct Arguments {
    std::string keyFile;
    std::string scriptFile;
    std::optional<int> port;
    std::vector<std::string> listen;
    std::optional<int> rsaBits;
    std::optional<double> maxSeconds;
    std::optional<int> maxConnections;
    std::optional<bool> webSocket;
};

// Empty text on success, else what was wrong.
std::string ParseArguments(int argc, char** argv, Arguments* out) {
    // Flags and values come in pairs: the body steps `i` onto the value and the loop steps past
    // it. The check for a value comes before the flag is recognised, so an unknown flag in last
    // place is reported as missing its value.
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) return "missing value after " + std::string(flag);
        const std::string_view value = argv[++i];
        int number = 0;
        double seconds = 0;
        if (flag == "--key-file") {
            out->keyFile = value;
        } else if (flag == "--script") {
            out->scriptFile = value;
        } else if (flag == "--port") {
            if (!ParseNumber(value, 0, 65535, &number)) return "--port takes 0 to 65535";
            out->port = number;
        } else if (flag == "--listen") {
            // Repeating this flag adds an address; for the other flags the last one given wins.
            out->listen.emplace_back(value);
        } else if (flag == "--rsa-bits") {
            // The range alone would let 1025 to 2047 through, hence the second test.
            if (!ParseNumber(value, 1024, 2048, &number) || (number != 1024 && number != 2048))
                return "--rsa-bits takes 1024 or 2048";
            out->rsaBits = number;
        } else if (flag == "--max-seconds") {
            if (!ParseSeconds(value, &seconds)) return "--max-seconds takes a number of seconds";
            out->maxSeconds = seconds;
        } else if (flag == "--max-connections") {
            if (!ParseNumber(value, 1, 1 << 30, &number)) return "--max-connections takes a positive number";
            out->maxConnections = number;
        } else if (flag == "--transport") {
            if (value != "tcp" && value != "websocket") return "--transport takes tcp or websocket";
            out->webSocket = value == "websocket";
        } else {
            return "unknown flag " + std::string(flag);
        }
    }
    if (out->keyFile.empty()) return "--key-file is required";
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (const std::string problem = ParseArguments(argc, argv, &arguments); !problem.empty())
        return BadArguments(problem);

    std::string error;
    gateway::GatewayScript script;
    // The script is loaded first and the flags are applied over it, so a flag beats the same
    // setting in the file. Without a script the defaults of GatewayScript stand.
    if (!arguments.scriptFile.empty()) {
        std::ifstream in(arguments.scriptFile, std::ios::binary);
        if (!in) return BadArguments("cannot read the script " + arguments.scriptFile);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::optional<gateway::GatewayScript> parsed = gateway::ParseScript(text, &error);
        if (!parsed) return BadArguments(error);
        script = std::move(*parsed);
    }
    std::optional<std::string> key = gateway::ReadInitialKeyFile(arguments.keyFile, &error);
    if (!key) return BadArguments(error);
    script.initialKey = std::move(*key);
    // The cast loses nothing, as ParseArguments has limited the port to 65535.
    if (arguments.port) script.port = static_cast<std::uint16_t>(*arguments.port);
    if (!arguments.listen.empty()) {
        // One --listen replaces the whole list, including the default address and any per-address
        // connection script from the file.
        script.listen.clear();
        for (const std::string& address : arguments.listen) script.listen.push_back({address, std::nullopt});
    }
    if (arguments.rsaBits) script.rsaBits = *arguments.rsaBits;
    if (arguments.maxSeconds) script.maxSeconds = *arguments.maxSeconds;
    if (arguments.maxConnections) script.maxConnections = *arguments.maxConnections;
    if (arguments.webSocket) script.webSocket = *arguments.webSocket;

    // The view need not end in a null character, so its length is passed as the print precision.
    gateway::GatewayPeer peer(std::move(script), [](std::string_view line) {
        std::fprintf(stderr, "qvgateway: %.*s\n", static_cast<int>(line.size()), line.data());
    });
    if (!peer.Start()) {
        std::fprintf(stderr, "qvgateway: %s\n", peer.Error().c_str());
        return kExitCannotStart;
    }
    // Printed after Start because port 0 in the script means the number is chosen there. The flush
    // matters when stdout is a pipe: the line would otherwise sit in the buffer while the program
    // that launched this one waits for it.
    std::printf("port %u\n", static_cast<unsigned>(peer.Port()));
    std::fflush(stdout);
    // The time bound always ends the run; this wait only needs to outlast it.
    while (!peer.WaitForStop(std::chrono::hours(1))) {
    }
    peer.Stop();
    const gateway::GatewayRecord record = peer.Snapshot();
    std::fprintf(stderr, "qvgateway: stopped after %zu connections, %zu frames, %zu violations\n",
                 record.connections.size(), record.frames.size(), record.violations.size());
    // Violations are counted in the last log line but do not change the exit code.
    return 0;
}
