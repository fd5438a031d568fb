// One run of the client inside the test's process, through app::RunClient: what is left once it returns.

#include "app/ClientRun.h"

#include <gtest/gtest.h>

#include "net/client/WNetClient.h"
#include "tools/testsupport/TempFolder.h"

namespace {

using QV::WNet::WNetClient;
using QV::WNet::WNetServiceType;

// The facade's network manager keeps the connection library's service (and its thread) for the process's
// life; the run stops it before it returns, so that the process's exit never meets the thread still running.
TEST(ClientRunTest, NoNetworkThreadOutlivesTheRun) {
    testsupport::TempFolder folder;
    app::RunOptions options;
    options.packageDir = SAMPLE_PACKAGE;
    options.dataDir = folder.Path() / "data";
    options.maxFrames = 30;
    options.fast = true;
    bool serviceRan = false;
    options.stopRequested = [&] {
        serviceRan = serviceRan || WNetClient::Instance().ContainChannelService(WNetServiceType::TCPService);
        return false;
    };
    EXPECT_EQ(0, app::RunClient(options));
    EXPECT_TRUE(serviceRan) << "the sample's scripts set the network service up";
    EXPECT_FALSE(WNetClient::Instance().ContainChannelService(WNetServiceType::TCPService));
}

}  // namespace
