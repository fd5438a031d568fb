// qvloginserver: the local login centre and login server as a program. Prints "port N" once it listens,
// writes its CA certificate to --ca-file, prints each SMS code it makes ("sms PHONE code CODE"), answers
// until SIGTERM or SIGINT (or --max-seconds), then prints what it received and the logins it served.
//   qvloginserver --ca-file FILE [--reply-file FILE] [--port N] [--max-seconds S]
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "tools/loginserver/LoginPeer.h"

namespace {

constexpr const char* kUsage =
    "usage: qvloginserver --ca-file FILE [--reply-file FILE] [--port N] [--max-seconds S]\n";

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string caFile, replyFile;
    unsigned short port = 0;
    double maxSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--ca-file" && hasValue) {
                caFile = argv[++i];
            } else if (arg == "--reply-file" && hasValue) {
                replyFile = argv[++i];
            } else if (arg == "--port" && hasValue) {
                const int value = std::stoi(argv[++i]);
                if (value < 0 || value > 65535) throw std::out_of_range("port");
                port = static_cast<unsigned short>(value);
            } else if (arg == "--max-seconds" && hasValue) {
                maxSeconds = std::stod(argv[++i]);
            } else {
                std::fprintf(stderr, "qvloginserver: bad argument %s\n%s", arg.c_str(), kUsage);
                return 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "qvloginserver: bad value for %s\n%s", arg.c_str(), kUsage);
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
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<loginserver::LoginPeer> peer;
    try {
        peer = std::make_unique<loginserver::LoginPeer>(port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvloginserver: cannot start: %s\n", e.what());
        return 1;
    }
    if (!replyFile.empty()) {
        std::string text, error;
        if (!ReadFile(replyFile, text) || !peer->ApplyReplyFile(text, &error)) {
            std::fprintf(stderr, "qvloginserver: bad reply file: %s\n",
                         error.empty() ? "unreadable" : error.c_str());
            return 2;
        }
    }
    {
        std::ofstream out(caFile, std::ios::binary | std::ios::trunc);
        out << peer->Authority().certPem;
        if (!out) {
            std::fprintf(stderr, "qvloginserver: cannot write the CA file\n");
            return 1;
        }
    }
    // The codes a phone would receive by SMS.
    peer->SetSmsObserver([](const std::string& phone, const std::string& code) {
        std::printf("sms %s code %s\n", phone.c_str(), code.c_str());
        std::fflush(stdout);
    });
    std::printf("port %u\n", static_cast<unsigned>(peer->Port()));
    std::fflush(stdout);

    timespec bound{};
    bound.tv_sec = static_cast<time_t>(maxSeconds);
    bound.tv_nsec = static_cast<long>((maxSeconds - static_cast<double>(bound.tv_sec)) * 1e9);
    sigtimedwait(&signals, nullptr, &bound);
    const auto requests = peer->Requests();
    const auto logins = peer->Logins();
    peer.reset();
    std::printf("received %zu requests\n", requests.size());
    for (const auto& r : requests) {
        // The login centre's requests carry no secrets and are shown whole; the login server's carry tokens
        // and show only their path.
        if (r.target.rfind("/login/", 0) == 0 || r.target.rfind("/bind/", 0) == 0) continue;
        std::printf("request %s %s body=%s\n", r.method.c_str(), r.target.c_str(), r.body.c_str());
    }
    for (const auto& login : logins)
        std::printf("login %s code %d account %lld\n", login.path.c_str(), login.code,
                    static_cast<long long>(login.account));
    std::fflush(stdout);
    return 0;
}
