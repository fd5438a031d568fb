/*
 * Base for gtest cases that drive a DownloadManager by hand. SetUp builds the manager and
 * subscribes the four On handlers, each of which appends one entry to seen_. A test adds helpers
 * with AddHelper, scripts them through the returned references, calls Tick and then reads the
 * journal, filtered by Of or whole.
 */
#pragma once
// A download manager over scripted helpers, with every event it raises copied into a journal, in a fresh
// folder per test. Ticks are driven by the test with chosen times.

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "download/manager/DownloadManager.h"
#include "download/tests/manager/FakeAgentHelper.h"
#include "engine/core/Log.h"
#include "tools/testsupport/TempFolder.h"

namespace QVFramework::Download::test {

// One event as a handler saw it.
struct Seen {
    std::string kind;  // "start", "update", "success", "failure"
    int serialId = 0;
    // Stays 0 for a failure, whose handler copies only the error fields.
    int64_t currentLength = 0;
    // Only an update fills this.
    int64_t deltaLength = 0;
    std::string errorMessage;
    int errorCode = 0;
};

class ManagerFixture : public testing::Test {
  protected:
    void SetUp() override {
        engine::Log::SetConsoleEnabled(false);
        manager_ = std::make_unique<DownloadManager>();
        manager_->AddDownloadStart({this, &ManagerFixture::OnStart});
        manager_->AddDownloadUpdate({this, &ManagerFixture::OnUpdate});
        manager_->AddDownloadSuccess({this, &ManagerFixture::OnSuccess});
        manager_->AddDownloadFailure({this, &ManagerFixture::OnFailure});
    }
    void TearDown() override {
        // Destroyed here and not with the members: seen_ is declared last and would go first,
        // leaving the manager's handlers a dead journal. It also keeps anything logged on the way
        // out off the console.
        manager_.reset();
        engine::Log::SetConsoleEnabled(true);
    }

    FakeAgentHelper& AddHelper() {
        auto helper = std::make_unique<FakeAgentHelper>();
        // Taken before the move, which leaves helper null. The manager owns the object, so the
        // reference must not outlive it.
        FakeAgentHelper& added = *helper;
        manager_->AddDownloadAgentHelper(std::move(helper));
        return added;
    }
    void Tick(float seconds = 0.1f) { manager_->ThreadUpdate(seconds, seconds); }

    std::string PathOf(const std::string& name) const { return (folder_.Path() / name).string(); }
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string, just like an empty one.
    static std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<Seen> Of(const std::string& kind) const {
        std::vector<Seen> out;
        for (const Seen& s : seen_)
            if (s.kind == kind) out.push_back(s);
        return out;
    }

    // Virtual so that a derived fixture can act inside an event; an override that skips the base
    // leaves no journal entry.
    virtual void OnStart(IDownloadManager&, const DownloadStartEventArgs& e) {
        seen_.push_back({"start", e.SerialId(), e.CurrentLength(), 0, {}, 0});
    }
    virtual void OnUpdate(IDownloadManager&, const DownloadUpdateEventArgs& e) {
        seen_.push_back({"update", e.SerialId(), e.CurrentLength(), e.DeltaLength(), {}, 0});
    }
    virtual void OnSuccess(IDownloadManager&, const DownloadSuccessEventArgs& e) {
        seen_.push_back({"success", e.SerialId(), e.CurrentLength(), 0, {}, 0});
    }
    virtual void OnFailure(IDownloadManager&, const DownloadFailureEventArgs& e) {
        seen_.push_back({"failure", e.SerialId(), 0, 0, e.ErrorMessage(), e.ErrorCode()});
    }

    // Declared before manager_, so the folder outlives it.
    testsupport::TempFolder folder_;
    std::unique_ptr<DownloadManager> manager_;
    std::vector<Seen> seen_;
};

}  // namespace QVFramework::Download::test
