/*
 * Runs the resource module end to end in a test: a content peer serves folders from the test's
 * directory, a real download manager fetches from it, and the module decides what to fetch. Call
 * StartPeer before StartModule, because the server addresses are asked of the running peer; files
 * are put in place with Serve. Time passes for the module only through Frame, so a test picks how
 * long each step seems to last. Teardown goes from user to used: module, then manager, then peer.
 */
#pragma once
// The module over a real download manager with the client's HTTP helpers, against the content peer on three
// ports ("p", "q", "r"), with the reports read back; frames are driven with a chosen delta.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "download/facade/WDownload.h"
#include "download/manager/DownloadManager.h"
#include "download/resource/ResourceManager.h"
#include "download/resource/UpdateSpeedChecker.h"
#include "download/tests/resource/ResourceFixture.h"
#include "tools/contentserver/ContentPeer.h"

namespace QVFramework::Download::test {

class PeerModuleFixture : public LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        // Kept so TearDown can put it back; the timeout is global and would otherwise leak into
        // later tests.
        readTimeout_ = WDownload::ReadTimeout();
        WDownload::SetReadTimeout(
            1);  // a stall becomes 1001 within a second; the manager copies it when made
        for (const char* name : {"p", "q", "r"}) fs::create_directories(Served(name));
        // A canary for deletions that climb out of the root: TearDown expects this folder to hold
        // its one entry, inner, with keep.txt still in it.
        sentinel_ = fs::path(readWrite).parent_path() / "sentinel";  // beside the read-write root
        fs::create_directories(sentinel_ / "inner");
        std::ofstream(sentinel_ / "inner" / "keep.txt") << "keep";
    }
    void TearDown() override {
        // The module was given a raw pointer to the manager, so it has to be destroyed while the
        // manager still exists.
        module_.reset();
        if (manager_) manager_->Shutdown();
        manager_.reset();
        peer_.reset();
        UpdateSpeedChecker::SetBeforeSuccessClaimForTest({});
        WDownload::SetReadTimeout(readTimeout_);
        EXPECT_TRUE(fs::exists(sentinel_ / "inner" / "keep.txt")) << "nothing beside the root is touched";
        EXPECT_EQ(1, std::distance(fs::directory_iterator(sentinel_), fs::directory_iterator()));
        LayoutFixture::TearDown();
    }

    fs::path Served(const std::string& prefix) const { return fs::path(folder.Path()) / "served" / prefix; }
    void Serve(const std::string& prefix, const std::string& name, const std::string& bytes) const {
        Write(Served(prefix) / name, bytes);
    }
    void StartPeer(const std::string& faults = "[]") {
        contentserver::Options options;
        for (const char* name : {"p", "q", "r"}) options.prefixes.push_back({name, Served(name), 0});
        peer_ = std::make_unique<contentserver::ContentPeer>(std::move(options));
        std::string error;
        // A failed assertion returns from StartPeer alone; the calling test goes on.
        ASSERT_TRUE(peer_->SetFaults(faults, error)) << error;
    }
    std::string Url(const std::string& prefix) const { return peer_->BaseUrl(prefix); }
    // servers: prefixes of the peer, in order.
    void StartModule(const std::vector<std::string>& servers, int agents = 3) {
        manager_ = std::make_unique<DownloadManager>();
        module_ = std::make_unique<ResourceManager>();
        module_->SetReadOnlyPath(readOnly);
        module_->SetReadWritePath(readWrite);
        module_->SetupResourceUpdater();
        module_->SetDownloadManager(manager_.get(), agents);
        for (const std::string& s : servers) module_->CdnUrls().push_back(Url(s));
        // The first server serves twice, as the head of the CDN list and as the update prefix;
        // with no servers neither is set.
        if (!servers.empty()) module_->SetUpdatePrefixUri(Url(servers.front()));
    }
    void Frame(float delta) { module_->Update(delta, delta); }
    // With the default delta of 0 the module is updated over and over while its own clock stands
    // still, so waiting adds no elapsed time to what it measures.
    bool FramesUntil(const std::function<bool()>& done, float delta = 0) {
        return Until(done, [&] { Frame(delta); });
    }

    std::unique_ptr<contentserver::ContentPeer> peer_;
    std::unique_ptr<DownloadManager> manager_;
    std::unique_ptr<ResourceManager> module_;
    fs::path sentinel_;

  private:
    int readTimeout_ = 0;
};

}  // namespace QVFramework::Download::test
