// qvpayserver: the local pay server as a program. Prints "port N" once it listens, writes its CA certificate
// to
// --ca-file, answers until SIGTERM or SIGINT (or --max-seconds), then prints what it received. The test
// store's fake receipt check answers only with --allow-fake.
//   qvpayserver --ca-file FILE [--reply-file FILE] [--port N] [--max-seconds S] [--allow-fake]
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "tools/payserver/PayPeer.h"

namespace {

constexpr const char* kUsage =
    "usage: qvpayserver --ca-file FILE [--reply-file FILE] [--port N] [--max-seconds S] [--allow-fake]\n";

// False means the file could not be opened; an empty file gives true and an empty text, which
// ApplyReplyFile then refuses as no JSON object.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

// Returns 2 for bad arguments or an unusable reply file, 1 when the server cannot start or the CA
// file cannot be written, and 0 after a run.
int main(int argc, char** argv) {
    std::string caFile, replyFile;
    unsigned short port = 0;
    double maxSeconds = 60;
    bool allowFake = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches no branch below and is reported as
        // a bad argument.
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--allow-fake") {
                allowFake = true;
            } else if (arg == "--ca-file" && hasValue) {
                caFile = argv[++i];
            } else if (arg == "--reply-file" && hasValue) {
                replyFile = argv[++i];
            } else if (arg == "--port" && hasValue) {
                const int value = std::stoi(argv[++i]);
                // Shares the handler for std::stoi's own exceptions: 70000 and "abc" both end as a
                // bad value for --port.
                if (value < 0 || value > 65535) throw std::out_of_range("port");
                port = static_cast<unsigned short>(value);
            } else if (arg == "--max-seconds" && hasValue) {
                maxSeconds = std::stod(argv[++i]);
            } else {
                std::fprintf(stderr, "qvpayserver: bad argument %s\n%s", arg.c_str(), kUsage);
                return 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "qvpayserver: bad value for %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (caFile.empty()) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before the peer exists, because its thread inherits this mask. Otherwise a SIGTERM
    // could be delivered to that thread and kill the process before the requests are printed.
    // sigtimedwait also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<payserver::PayPeer> peer;
    try {
        peer = std::make_unique<payserver::PayPeer>(allowFake, port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvpayserver: cannot start: %s\n", e.what());
        return 1;
    }
    if (!replyFile.empty()) {
        std::string text, error;
        // ApplyReplyFile fills in error whenever it returns false, so an empty error here means
        // that ReadFile failed.
        if (!ReadFile(replyFile, text) || !peer->ApplyReplyFile(text, &error)) {
            std::fprintf(stderr, "qvpayserver: bad reply file: %s\n",
                         error.empty() ? "unreadable" : error.c_str());
            return 2;
        }
    }
    {
        // The inner scope closes the file before the port is printed, so whoever waits for that
        // line can read the certificate straight away.
        std::ofstream out(caFile, std::ios::binary | std::ios::trunc);
        out << peer->Authority().certPem;
        if (!out) {
            std::fprintf(stderr, "qvpayserver: cannot write the CA file\n");
            return 1;
        }
    }
    std::printf("port %u\n", static_cast<unsigned>(peer->Port()));
    // Output to a pipe is buffered, so without the flush a waiting parent would not see the port
    // until exit.
    std::fflush(stdout);

    timespec bound{};
    bound.tv_sec = static_cast<time_t>(maxSeconds);
    // The fraction becomes nanoseconds: 2.5 gives tv_sec 2 and tv_nsec 500000000.
    bound.tv_nsec = static_cast<long>((maxSeconds - static_cast<double>(bound.tv_sec)) * 1e9);
    sigtimedwait(&signals, nullptr, &bound);
    // Copied out first, since the records go with the peer.
    const auto requests = peer->Requests();
    peer.reset();
    std::printf("received %zu requests\n", requests.size());
    // Receipt bodies carry receipts: only the path, the order and the code answered are shown.
    for (const auto& r : requests)
        std::printf("request %s order=%s code=%d\n", r.target.c_str(), r.orderId.c_str(), r.code);
    std::fflush(stdout);
    return 0;
}
