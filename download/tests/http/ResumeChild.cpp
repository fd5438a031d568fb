// A client's run of two downloads, for the kill test: a 20,000,000-byte file in slices through an
// UpdateInfo and a 3,000,000-byte file whole, on four HTTP agents, resuming from whatever an earlier run
// left. It saves the slices' trailer every 50 ms, as an updater does, and at the end puts the sliced file in
// place. Prints "resume <bytes already on disk>", then "started", then "done"; exits 3 on a failure.
//
//   download_resume_child BASE_URL OUT_FOLDER

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "download/facade/WDownload.h"
#include "download/manager/DownloadManager.h"
#include "download/manager/IDownloadAgentHelper.h"
#include "download/manager/UpdateInfo.h"
#include "download/tests/http/ManagerTicker.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;
using namespace QVFramework::Download;

namespace {
constexpr int32_t kSlicedSize = 20000000;
constexpr auto kSaveEvery = std::chrono::milliseconds(50);
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: download_resume_child BASE_URL OUT_FOLDER\n");
        return 2;
    }
    engine::Log::SetConsoleEnabled(false);
    const std::string base = argv[1];
    const fs::path out = argv[2];
    const std::string big = (out / "big").string();
    const std::string small = (out / "small").string();

    DownloadManager manager;
    for (int i = 0; i < 4; ++i) manager.AddDownloadAgentHelper(QVFramework::WDownload::HttpAgentHelper()());
    test::ManagerTicker ticker(manager);
    std::set<int> pending;
    bool failed = false;
    manager.AddDownloadSuccess(
        [&](IDownloadManager&, const DownloadSuccessEventArgs& e) { pending.erase(e.SerialId()); });
    manager.AddDownloadFailure([&](IDownloadManager&, const DownloadFailureEventArgs& e) {
        std::printf("failure %d %s\n", e.ErrorCode(), e.ErrorMessage().c_str());
        failed = true;
    });

    int64_t resumed = 0;
    std::shared_ptr<UpdateInfo> info;
    if (!fs::exists(big)) {
        info = std::make_shared<UpdateInfo>(ResourceName("big"), kSlicedSize, "md5-big", kSlicedSize,
                                            "md5-big", big, false);
        resumed += info->RecordedLength();
        for (const std::shared_ptr<DownloadInfo>& slice : info->GetDownloadInfo()->DownloadInfos)
            if (slice->StartPosition() != slice->EndPosition())
                pending.insert(
                    manager.AddDownload(big, base + "/big", "", 0, std::any(info), nullptr, slice));
    }
    if (!fs::exists(small)) {
        std::error_code ec;
        const auto onDisk = fs::file_size(small + ".download", ec);
        if (!ec) resumed += static_cast<int64_t>(onDisk);
        pending.insert(manager.AddDownload(small, base + "/small"));
    }
    std::printf("resume %lld\nstarted\n", static_cast<long long>(resumed));
    std::fflush(stdout);

    auto lastSave = std::chrono::steady_clock::now();
    ticker.Run([&] {
        if (info && std::chrono::steady_clock::now() - lastSave >= kSaveEvery) {
            info->SaveDownloadInfo();
            lastSave = std::chrono::steady_clock::now();
        }
        return pending.empty() || failed;
    });
    if (failed) return 3;
    if (info) {
        // Every slice is in: the data without its trailer becomes the file.
        fs::resize_file(big + ".download", kSlicedSize);
        fs::rename(big + ".download", big);
    }
    std::printf("done\n");
    return 0;
}
