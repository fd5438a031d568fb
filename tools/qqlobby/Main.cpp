// qvqqlobby: the local game lobby as a program. Prints "port N" once it listens, then a line per upgrade
// attempt ("upgrade N TARGET") and per text received ("text N CMD"), until SIGTERM or SIGINT (or
// --max-seconds). --plan lists how successive connections are treated, the last one for every later one.
//   qvqqlobby [--port N] [--plan answer|silent|close|refuse[,...]] [--max-seconds S]
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/qqlobby/LobbyPeer.h"

namespace {

constexpr const char* kUsage =
    "usage: qvqqlobby [--port N] [--plan answer|silent|close|refuse[,...]] [--max-seconds S]\n";

bool ParsePlan(const std::string& text, std::vector<qqlobby::Behaviour>& plan) {
    std::size_t at = 0;
    while (true) {
        const std::size_t comma = text.find(',', at);
        qqlobby::Behaviour behaviour;
        if (!qqlobby::ParseBehaviour(text.substr(at, comma - at), behaviour)) return false;
        plan.push_back(behaviour);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    unsigned short port = 0;
    double maxSeconds = 60;
    std::vector<qqlobby::Behaviour> plan;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        try {
            if (arg == "--port" && hasValue) {
                const int value = std::stoi(argv[++i]);
                if (value < 0 || value > 65535) throw std::out_of_range("port");
                port = static_cast<unsigned short>(value);
            } else if (arg == "--plan" && hasValue) {
                if (!ParsePlan(argv[++i], plan)) throw std::invalid_argument("plan");
            } else if (arg == "--max-seconds" && hasValue) {
                maxSeconds = std::stod(argv[++i]);
            } else {
                std::fprintf(stderr, "qvqqlobby: bad argument %s\n%s", arg.c_str(), kUsage);
                return 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "qvqqlobby: bad value for %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<qqlobby::LobbyPeer> peer;
    try {
        peer = std::make_unique<qqlobby::LobbyPeer>(port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvqqlobby: cannot start: %s\n", e.what());
        return 1;
    }
    if (!plan.empty()) peer->SetPlan(plan);
    peer->SetObserver([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    std::printf("port %u\n", static_cast<unsigned>(peer->Port()));
    std::fflush(stdout);

    timespec bound{};
    bound.tv_sec = static_cast<time_t>(maxSeconds);
    bound.tv_nsec = static_cast<long>((maxSeconds - static_cast<double>(bound.tv_sec)) * 1e9);
    sigtimedwait(&signals, nullptr, &bound);
    peer.reset();
    return 0;
}
