// The qvgateway program: its start line, its bound and its argument errors.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tools/gateway/tests/TestClient.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace gateway {
namespace {

using GatewayRun = testsupport::ToolRun;

// Runs the built program with the given arguments and returns its exit code and output. The
// optional whileUp callback gets the first line printed, which is how a test learns the port and
// talks to the gateway while it is up.
GatewayRun RunGateway(const std::string& arguments,
                      const std::function<void(const std::string& firstLine)>& whileUp = {}) {
    return testsupport::RunTool(QVGATEWAY_PATH, arguments, whileUp);
}

TEST(QvgatewayTest, PrintsItsPortServesAHandshakeAndExitsAtItsTimeBound) {
    testsupport::TempFolder folder;
    const auto keyFile = folder.Write("initial.key", std::string(test::kInitialKey) + "\n");
    // Set only at the end of the callback. An ASSERT_ that fails in there leaves just the lambda,
    // and the test goes on with this still false.
    bool served = false;
    const GatewayRun run =
        RunGateway("--key-file " + keyFile.string() + " --max-seconds 1.5 --listen 127.0.0.2",
                   [&](const std::string& firstLine) {
                       // No port is passed on the command line, so the client has to take it from
                       // the start line.
                       unsigned port = 0;
                       ASSERT_EQ(1, std::sscanf(firstLine.c_str(), "port %u", &port)) << firstLine;
                       test::TestClient client;
                       ASSERT_TRUE(client.Open(static_cast<std::uint16_t>(port), "127.0.0.2"));
                       // Open has already done the key exchange, so this frame goes out under the
                       // session key and the reply is deciphered with it. A readable {"time":
                       // prefix therefore shows that both sides derived the same key.
                       client.Send(0, 2, 0, R"({"timestamp":1})");
                       const std::optional<SplitFrame> reply = client.ReadFrame();
                       ASSERT_TRUE(reply);
                       served = AsText(reply->payload).starts_with(R"({"time":)");
                   });
    EXPECT_TRUE(served);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("stopping: time bound reached"));
    EXPECT_EQ(std::string::npos, run.output.find(test::kInitialKey)) << "the key is never logged";
}

TEST(QvgatewayTest, ExitsWithTwoOnBadArguments) {
    testsupport::TempFolder folder;
    // These 15 characters are searched for in the output of every case below, since a rejected key
    // must not be echoed either.
    const std::string badKey = "not-twenty-four";
    const auto badKeyFile = folder.Write("bad.key", badKey);
    // A valid key file lets the later cases get past the key check, so the message comes from the
    // flag under test.
    const auto goodKeyFile = folder.Write("good.key", std::string(test::kInitialKey));
    const auto badScript = folder.Write("script.json", R"({"port": "x"})");
    const std::pair<std::string, std::string> cases[] = {
        {"", "--key-file is required"},
        {"--key-file " + badKeyFile.string(), "the initial key file must hold 24 printable ASCII characters"},
        {"--key-file " + goodKeyFile.string() + " --rsa-bits 4096", "--rsa-bits takes 1024 or 2048"},
        {"--key-file " + goodKeyFile.string() + " --script " + badScript.string(), "script: port must be"},
        {"--key-file " + goodKeyFile.string() + " --bogus 1", "unknown flag --bogus"},
        {"--key-file", "missing value after --key-file"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        const GatewayRun run = RunGateway(arguments);
        EXPECT_EQ(2, run.exitCode);
        EXPECT_NE(std::string::npos, run.output.find(message)) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find(badKey));
    }
    // The arguments are well formed here, but the address is not one of the three loopback
    // addresses allowed. That ends with exit code 1, not the 2 used for bad arguments.
    const GatewayRun wide = RunGateway("--key-file " + goodKeyFile.string() + " --listen 0.0.0.0");
    EXPECT_EQ(1, wide.exitCode);
    EXPECT_NE(std::string::npos, wide.output.find("is not one of 127.0.0.1, 127.0.0.2, ::1")) << wide.output;
}

}  // namespace
}  // namespace gateway
