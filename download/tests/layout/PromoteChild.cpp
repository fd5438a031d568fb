// The start-up promotion as a program of its own, for the kill test: PromoteChild PACKAGE DATA sets the
// download up on the foundation root as the application root does, runs frames until the promotion reports,
// and prints "[promote] done <result>". "[promote] start" comes just before the set-up.

#include <cstdio>

#include "download/facade/WDownload.h"
#include "download/tests/common/ChildClient.h"

int main(int argc, char** argv) {
    using QVFramework::Download::test::ChildClient;
    if (argc != 3) {
        std::fprintf(stderr, "usage: PromoteChild PACKAGE DATA\n");
        return 2;
    }
    if (!ChildClient::Configure(argv[1], argv[2])) return 2;
    ChildClient client;
    int result = -1;
    std::printf("[promote] start\n");
    std::fflush(stdout);
    QVFramework::WDownload::Setup(client.readWrite, client.readOnly, client.readWrite,
                                  [&](bool ok) { result = ok ? 1 : 0; });
    client.FramesUntil([&] { return result >= 0; });  // the promotion runs on a worker
    std::printf("[promote] done %d\n", result);
    std::fflush(stdout);
    return result == 1 ? 0 : 1;
}
