// qvcontentserver: the local content server as a program (see README.md).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/contentserver/ContentPeer.h"
#include "tools/testsupport/StopSignals.h"

namespace {

constexpr const char* kUsage =
    "usage: qvcontentserver --prefix NAME=FOLDER [--port N] [--prefix NAME=FOLDER [--port N]]...\n"
    "                       [--tls --ca-file OUT] [--faults FILE] [--no-faults] [--log FILE]\n"
    "                       [--listen ADDRESS] [--max-seconds S]\n";

// False only when the file cannot be opened. An empty file gives true with an empty text, which
// ParseFaults then refuses as not JSON.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

}  // namespace

// Exits with 2 for bad arguments or knobs, 1 when the peer cannot start or the CA file cannot be
// written, and 0 after serving.
int main(int argc, char** argv) {
    contentserver::Options options;
    // Shorter than the ten minutes Options gives by default; --max-seconds overrides it.
    options.maxLifetime = std::chrono::seconds(60);
    std::string caFile, faultsFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch below and is reported as a
        // bad argument.
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--prefix" && hasValue) {
                const std::string value = argv[++i];
                // Splits at the first '=', so a folder may contain more of them: "a=/x=y" is the
                // prefix "a" on the folder "/x=y". An empty name or folder is refused.
                const auto equals = value.find('=');
                if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                    throw std::invalid_argument("prefix");
                options.prefixes.push_back({value.substr(0, equals), value.substr(equals + 1), 0});
            } else if (arg == "--port" && hasValue && !options.prefixes.empty()) {
                // Belongs to the last --prefix before it, which is why --port ahead of any prefix
                // is a bad argument.
                const int port = std::stoi(argv[++i]);
                if (port < 0 || port > 65535) throw std::out_of_range("port");
                options.prefixes.back().port = static_cast<uint16_t>(port);
            } else if (arg == "--tls") {
                options.tls = true;
            } else if (arg == "--ca-file" && hasValue) {
                caFile = argv[++i];
            } else if (arg == "--faults" && hasValue) {
                faultsFile = argv[++i];
            } else if (arg == "--no-faults") {
                options.knobs = false;
            } else if (arg == "--log" && hasValue) {
                options.logFile = argv[++i];
            } else if (arg == "--listen" && hasValue) {
                options.listenAddress = argv[++i];
            } else if (arg == "--max-seconds" && hasValue) {
                // Seconds may be fractional: 0.5 becomes 500 ms.
                options.maxLifetime =
                    std::chrono::milliseconds(static_cast<long long>(std::stod(argv[++i]) * 1000));
            } else {
                std::fprintf(stderr, "qvcontentserver: bad argument %s\n%s", arg.c_str(), kUsage);
                return 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "qvcontentserver: bad value for %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    // --tls and --ca-file go together: with just one of them the two sides of != differ. Knobs
    // given along with --no-faults are refused too, since the peer would ignore them.
    if (options.prefixes.empty() || options.tls != !caFile.empty() ||
        (!options.knobs && !faultsFile.empty())) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (!faultsFile.empty()) {
        std::string text, error;
        // When the file is unreadable ParseFaults is not reached and error stays empty, which the
        // message below turns into "unreadable".
        if (!ReadFile(faultsFile, text) || !contentserver::ParseFaults(text, options.faults, error)) {
            std::fprintf(stderr, "qvcontentserver: bad knobs: %s\n",
                         error.empty() ? "unreadable" : error.c_str());
            return 2;
        }
    }

    // Before the peer starts its threads.
    testsupport::StopSignals signals;

    std::unique_ptr<contentserver::ContentPeer> peer;
    try {
        // The constructor takes its options by value, so this passes a copy and options.prefixes
        // is still whole for the port lines below.
        peer = std::make_unique<contentserver::ContentPeer>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvcontentserver: cannot start: %s\n", e.what());
        return 1;
    }
    // Comes before the port lines, and the stream closes at the end of this block, so whoever
    // waits for a port can already load the certificate.
    if (options.tls) {
        std::ofstream out(caFile, std::ios::binary | std::ios::trunc);
        out << peer->Authority().certPem;
        if (!out) {
            std::fprintf(stderr, "qvcontentserver: cannot write the CA file\n");
            return 1;
        }
    }
    // One line per prefix, in the order given, the form every local peer prints its port in.
    for (const auto& prefix : options.prefixes)
        std::printf("port %u\n", static_cast<unsigned>(peer->Port(prefix.name)));
    // Output to a pipe is buffered; without the flush a parent process would not see the ports
    // while the peer serves.
    std::fflush(stdout);

    signals.Serve([&] { peer->Stop(); }, [&] { peer->WaitUntilStopped(); });
    const auto log = peer->Log();
    std::printf("served %zu requests\n", log.size());
    return 0;
}
