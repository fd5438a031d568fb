// A log client in a process of its own, for tests that kill it: it reports bursts of error records named
// "r1", "r2", ... and prints a line once each burst is stored, so the test knows which rows were committed.
//
//   qv_log_burst_child FOLDER BURST TOTAL [UPLOAD_URL CA_FILE SIGNING_TEXT]
//
// Prints "reported N" after reporting up to record N and "stored N" once the core thread has stored them.
// With an upload address it first starts the client against that log service and, after each stored burst,
// runs frames until two more uploads have finished. After TOTAL records it prints "done" and runs frames
// until it is killed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/web/HttpSettings.h"
#include "frame/root/EngineThreadModule.h"
#include "frame/util/QVUtility.h"
#include "frame/util/QVUtilityHttp.h"
#include "net/http/HttpPackageHelper.h"
#include "net/log/LogUploader.h"
#include "net/log/WLogClient.h"
#include "net/tests/log/LogTestSupport.h"

namespace {

using namespace std::chrono_literals;
using QV::Log::WLogClient;

// Straight to the pipe: the test reads each line while this process runs, and may kill it any time after.
void Say(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(1, text.data(), text.size()) < 0) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 7) {
        std::fprintf(stderr, "usage: %s FOLDER BURST TOTAL [UPLOAD_URL CA_FILE SIGNING_TEXT]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int burst = std::stoi(argv[2]);
    const int total = std::stoi(argv[3]);
    const bool upload = argc == 7;

    engine::Log::SetConsoleEnabled(false);
    if (!qvtest::ConfigureTestApplication(folder)) return 2;
    if (upload) {
        engine::HttpSettings::Set({argv[5]});
        if (!QVFramework::QVUtility::SetSigningText(argv[6])) return 2;
        QV::Log::WLogClientSettings settings;
        settings.uploadUrlTest = argv[4];
        settings.configHost = argv[4];
        QV::Log::WLogClientSettings::Set(settings);
    }

    engine::Player player;
    QVFramework::EngineThreadModule mainQueue;
    auto adapter = std::make_shared<QV::Http::HttpPackageHelper>(mainQueue);
    QVFramework::QVUtility::Http::SetHttpHelper(adapter);
    WLogClient client(WLogClient::Options{folder / "QVLog.db", std::chrono::hours(1)});
    client.Initialization();
    auto frame = [&] {
        const uint64_t before = adapter->CompletedCount();
        player.RunFrame(0.02);
        client.Update(0.02f, 0.02f);
        if (client.Uploader().InFlight()) adapter->WaitForCompleted(before + 1, 10s);
        mainQueue.Update(0.0f, 0.0f);
    };

    if (upload && !qvtest::StartInSandbox(client, player, frame)) return 4;

    for (int reported = 0; reported < total;) {
        for (int i = 0; i < burst && reported < total; ++i)
            WLogClient::ReportError("burst", "r" + std::to_string(++reported), "");
        Say("reported " + std::to_string(reported));
        if (!client.WaitForStored(60s)) return 5;
        Say("stored " + std::to_string(reported));
        if (upload) {
            const uint64_t wanted = adapter->CompletedCount() + 2;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (adapter->CompletedCount() < wanted && std::chrono::steady_clock::now() < deadline) {
                frame();
                std::this_thread::sleep_for(1ms);
            }
        }
    }
    Say("done");
    for (;;) {
        frame();
        std::this_thread::sleep_for(2ms);
    }
}
