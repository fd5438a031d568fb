// A client's content update as a program of its own, for the kill test: the local layout set up as the
// application root does (finishing a promotion an earlier run left), then the controller's road over the
// module with the real updater and 16 HTTP agents, against one content server. Prints "[update] start"
// before the set-up, a line at each phase and each verified file, and "[update] done" or "[update] failed
// <why>" at the end; exits 0 only when done.
//
//   download_update_child PACKAGE DATA BASE_URL VERSION LIST_MD5 LIST_LENGTH

#include <cstdio>
#include <cstdlib>
#include <string>

#include "download/facade/WDownload.h"
#include "download/layout/ResourceComponent.h"
#include "download/manager/DownloadManager.h"
#include "download/resource/DefaultResourceHelper.h"
#include "download/resource/ResourceManager.h"
#include "download/tests/common/ChildClient.h"
#include "download/tests/resource/UpdateRoad.h"

namespace {

using QVFramework::Download::test::UpdateRoad;

void Say(const std::string& line) {
    std::printf("[update] %s\n", line.c_str());
    std::fflush(stdout);
}

const char* NameOf(UpdateRoad::Phase phase) {
    switch (phase) {
        case UpdateRoad::Phase::Idle:
            return "idle";
        case UpdateRoad::Phase::VersionList:
            return "list";
        case UpdateRoad::Phase::Check:
            return "check";
        case UpdateRoad::Phase::Update:
            return "downloading";
        case UpdateRoad::Phase::Promote:
            return "promoting";
        case UpdateRoad::Phase::Done:
            return "installed";
        case UpdateRoad::Phase::Failed:
            return "failed";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace QVFramework::Download;
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: download_update_child PACKAGE DATA BASE_URL VERSION LIST_MD5 LIST_LENGTH\n");
        return 2;
    }
    if (!test::ChildClient::Configure(argv[1], argv[2])) return 2;
    test::ChildClient client;
    const std::string& readWrite = client.readWrite;
    const std::string& readOnly = client.readOnly;

    Say("start");
    int setUp = -1;
    QVFramework::WDownload::Setup(readWrite, readOnly, readWrite, [&](bool ok) { setUp = ok ? 1 : 0; });
    if (!client.FramesUntil([&] { return setUp >= 0; }) || setUp != 1) {
        Say("failed the start-up promotion");
        return 1;
    }
    ResourceComponent* component = QVFramework::WDownload::ResourceComponent();
    if (component == nullptr) return 2;

    DownloadManager manager;
    int result = 1;
    {
        ResourceManager module;
        module.SetReadOnlyPath(readOnly);
        module.SetReadWritePath(readWrite);
        module.SetResourceHelper(DefaultResourceHelper::OnRoot());
        module.SetupResourceUpdater();
        module.SetDownloadManager(&manager, 16);
        module.CdnUrls().push_back(argv[3]);
        module.SetUpdatePrefixUri(argv[3]);
        module.AddResourceUpdateSuccess(
            [](ResourceManager&, const ResourceUpdateSuccessEventArgs& e) { Say("verified " + e.Name()); });
        module.AddStartCopyTempFolder([] { Say("promoting the first pack"); });
        UpdateRoad road(module, *component, {argv[4], argv[5], std::atoi(argv[6])},
                        [](UpdateRoad::Phase phase) { Say(NameOf(phase)); });
        road.Start();
        const bool ended =
            client.FramesUntil([&] { return road.Over(); }, [&] { module.Update(1.0f / 30, 1.0f / 30); });
        if (ended && road.Current() == UpdateRoad::Phase::Done) {
            Say("done");
            result = 0;
        } else {
            Say("failed " + (ended ? road.FailureText() : std::string("without an end")));
        }
        module.Shutdown();
    }
    manager.Shutdown();
    return result;
}
