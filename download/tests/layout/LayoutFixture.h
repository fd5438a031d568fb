#pragma once
// A package and a data folder for the local layout, with the reports read back from a log client's store:
// read-only root = streaming-assets folder + "/assetbundles", read-write root = data folder +
// "/assetbundles", as the application root passes them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "download/facade/HotUpdateUtils.h"
#include "download/facade/WDownload.h"
#include "download/layout/ResourceComponent.h"
#include "download/lists/LocalVersionListSerializer.h"
#include "download/tests/common/StoredReports.h"
#include "engine/content/Application.h"
#include "engine/content/AtomicFile.h"
#include "engine/content/Prefs.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download::test {

namespace fs = std::filesystem;

inline std::string Md5Of(const std::string& bytes) {
    std::istringstream in(bytes);
    return QVUtility::MD5Hash(in);
}

class LayoutFixture : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(std::getenv("QV_TEST_LOG") != nullptr);
        ASSERT_TRUE(qvtest::ConfigureTestApplication(folder.Path()));  // application 1.2.3
        if (WantsReports()) reports = std::make_unique<StoredReports>(folder.Path());
        readOnly = engine::Application::StreamingAssetsPath() + "/assetbundles";
        readWrite = engine::Application::PersistentDataPath() + "/assetbundles";
        fs::create_directories(readOnly);
        fs::create_directories(readWrite);
    }
    void TearDown() override {
        QV::HotUpdateUtils::SetVerifiedCheck({});
        WDownload::SetCallSdkFunction({});
        engine::Log::SetConsoleEnabled(true);
    }

    // Scenarios in a fresh process go without a log client: its thread must not outlive an exit().
    virtual bool WantsReports() const { return true; }

    static void Write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string Read(const fs::path& file) { return engine::ReadFile(file).value_or("<missing>"); }

    void Ship(const std::string& relative, const std::string& bytes) const {
        Write(readOnly + "/" + relative, bytes);
    }
    void Install(const std::string& relative, const std::string& bytes) const {
        Write(readWrite + "/" + relative, bytes);
    }
    void Stage(const std::string& relative, const std::string& bytes) const {
        Write(readWrite + "/DownloadCache/" + relative, bytes);
    }

    struct Listed {
        std::string path;
        int64_t size;
        std::string md5;
    };
    // The installed list, as the updater writes it.
    void WriteInstalledList(const std::vector<Listed>& entries, const std::string& folder = {}) const {
        LocalVersionList list;
        list.version = "1.2.7";
        for (const Listed& e : entries) {
            Resource r;
            r.path = e.path;
            r.size = static_cast<int32_t>(e.size);
            r.md5 = e.md5;
            list.manifiest.push_back(r);
        }
        const std::string file = (folder.empty() ? readWrite : folder) + "/AssetBundle.json";
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        LocalVersionListSerializer serializer;
        ASSERT_TRUE(serializer.Serialize(out, list));
    }
    // Installs the file and lists it with its own size and MD5.
    Listed Installed(const std::string& relative, const std::string& bytes) const {
        Install(relative, bytes);
        return {relative, static_cast<int64_t>(bytes.size()), Md5Of(bytes)};
    }

    static void SetFirstPackVersion(const std::string& version) {
        engine::Prefs::SetString(ResourceComponent::kFirstPackVersionKey, version);
    }
    static int CopyFlag() { return engine::Prefs::GetInt(ResourceComponent::kCopyTempFilesKey, -1); }
    static void SetCopyFlag(int value) {
        engine::Prefs::SetInt(ResourceComponent::kCopyTempFilesKey, value);
        engine::Prefs::Save();
    }

    // Frames of the component until `done` holds; the bound only catches a promotion that never reports.
    static bool FramesUntil(ResourceComponent& component, const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            component.Update(1.0f / 30, 1.0f / 30);
            std::this_thread::yield();
        }
        return true;
    }

    testsupport::TempFolder folder;
    std::unique_ptr<StoredReports> reports;
    std::string readOnly;
    std::string readWrite;
};

}  // namespace QVFramework::Download::test
