// The qvcontentserver program: its port lines, knobs from a file, its log file, TLS with the CA it writes,
// its time bound and its argument errors.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/contentserver/tests/Fetch.h"
#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

using contentserver::test::Fetch;
using contentserver::test::FetchOptions;

// Reads the child's output until it holds that many whole lines; false when it ends or 30 s pass first.
bool ReadLines(testsupport::Child& child, long lines) {
    // Lines are counted over all the text gathered so far, so output that arrived in an earlier
    // read counts too, and one read may bring several lines.
    while (std::count(child.text.begin(), child.text.end(), '\n') < lines) {
        pollfd p{child.out, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) return false;
        char buffer[512];
        const ssize_t n = ::read(child.out, buffer, sizeof buffer);
        // Zero means the child closed its end of the pipe, so no further line can come.
        if (n <= 0) return false;
        child.text.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Two folders with different contents are served on two ports, so a body tells which prefix
// answered. The fault has count 1: the first request under "two" gets 503 and the second is served
// normally, while "one" is untouched.
TEST(QvcontentserverTest, ServesItsPrefixesWithKnobsFromAFileLogsAndStopsAtItsBound) {
    testsupport::TempFolder folder;
    folder.Write("one/f", "0123456789");
    folder.Write("two/f", "abcdefghij");
    const auto faults =
        folder.Write("faults.json", R"({"faults": [{"prefix": "two", "count": 1, "status": 503}]})");
    const std::string log = (folder.Path() / "log.jsonl").string();
    const std::string ca = (folder.Path() / "ca.pem").string();
    testsupport::Child child = testsupport::StartChild(
        QVCONTENTSERVER_PATH, {"--prefix", "one=" + (folder.Path() / "one").string(), "--prefix",
                               "two=" + (folder.Path() / "two").string(), "--tls", "--ca-file", ca,
                               "--faults", faults.string(), "--log", log, "--max-seconds", "3"});
    // Both port lines must be in before any request, as they alone tell the test where to connect;
    // they follow the order of the prefixes.
    ASSERT_TRUE(ReadLines(child, 2)) << child.text;
    unsigned one = 0, two = 0;
    ASSERT_EQ(2, std::sscanf(child.text.c_str(), "port %u\nport %u\n", &one, &two)) << child.text;
    FetchOptions o;
    o.caFile = ca;
    // Skipping two of ten bytes leaves eight, hence the "bytes":8 in the log lines below.
    o.range = "bytes=2-";
    const auto first = Fetch("https://127.0.0.1:" + std::to_string(one) + "/f", o);
    EXPECT_EQ(206, first.status);
    EXPECT_EQ("23456789", first.body);
    EXPECT_EQ(503, Fetch("https://127.0.0.1:" + std::to_string(two) + "/f", o).status);
    EXPECT_EQ("cdefghij", Fetch("https://127.0.0.1:" + std::to_string(two) + "/f", o).body);
    // Waiting for the exit before the log is opened means the program has written all it will
    // write. The three requests have to fit within the 3 seconds given above.
    EXPECT_EQ(0, child.Wait()) << child.text;  // at its bound, by itself
    EXPECT_NE(std::string::npos, child.text.find("served 3 requests")) << child.text;

    std::ifstream in(log);
    std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(testsupport::InOrder(
        lines, {R"("prefix":"one","method":"GET","path":"/f","range":"bytes=2-","status":206,"bytes":8)",
                R"("prefix":"two","method":"GET","path":"/f","range":"bytes=2-","status":503)",
                R"("prefix":"two","method":"GET","path":"/f","range":"bytes=2-","status":206,"bytes":8)"}));
}

TEST(QvcontentserverTest, RefusesBadArguments) {
    testsupport::TempFolder folder;
    folder.Write("one/f", "x");
    const std::string one = "one=" + (folder.Path() / "one").string();
    // Well-formed JSON, but an array with an unknown key instead of the object with "faults" that
    // the other test passes.
    const auto badFaults = folder.Write("bad.json", R"([{"colour": 1}])");
    struct ArgCase {
        std::string arguments;
        int exitCode;
    };
    // The cases expect 2 when the arguments or the faults file are themselves unacceptable, and 1
    // when they are well formed but name a missing folder or an address that is not loopback.
    const ArgCase cases[] = {
        {"", 2},
        {"--prefix nofolder", 2},
        {"--prefix " + one + " --tls", 2},  // TLS needs a CA file to give the clients
        {"--prefix " + one + " --faults " + badFaults.string(), 2},
        {"--prefix " + one + " --no-faults --faults " + badFaults.string(), 2},
        {"--prefix " + one + " --port 70000", 2},
        {"--prefix one=" + (folder.Path() / "missing").string(), 1},
        {"--prefix " + one + " --listen 0.0.0.0", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The time bound ends a run that accepts its arguments by mistake, so such a case fails on
        // its exit code instead of hanging the test.
        const auto run = testsupport::RunTool(QVCONTENTSERVER_PATH, c.arguments + " --max-seconds 1");
        EXPECT_EQ(c.exitCode, run.exitCode) << run.output;
    }
}

}  // namespace
