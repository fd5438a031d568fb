// qvclient --lua scripts against the local gateway (qvgateway) on loopback: the version query, a channel's
// echo with bytes holding zeros, and a script error inside a channel callback.

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testsupport/TempFolder.h"
#include "tools/testsupport/ToolRun.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Child;
using testsupport::InOrder;
using testsupport::StartChild;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The package's initial session key, as its build settings hold it.
std::string PackageKey() {
    const std::string settings = ReadText(fs::path(SAMPLE_PACKAGE) / "package.json");
    const std::string name = "\"wnet.initializeExchangeRc4Key\"";
    size_t at = settings.find(name);
    if (at == std::string::npos) return {};
    at = settings.find('"', settings.find(':', at) + 1);
    const size_t end = settings.find('"', at + 1);
    return settings.substr(at + 1, end - at - 1);
}

// The loopback addresses "localhost" names here, so the gateway listens wherever the client may go.
std::vector<std::string> LocalhostAddresses() {
    std::vector<std::string> out;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) return {"127.0.0.1"};
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const std::string address = a->ai_family == AF_INET6 ? "::1" : "127.0.0.1";
        if (std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
    }
    freeaddrinfo(found);
    return out;
}

// The script side shared by the tests: it takes over the frame moments (so the sample does not quit on its
// own), notes frames in the late step, and quits once `Done()` says so, or gives up after `kGiveUpSeconds` of
// real time (a bound only a fault reaches: the network's answers come in milliseconds).
constexpr const char* kScriptFrame = R"(
local QVLog = QV.QVLog
local function Log(text) QVLog.Log("[nettest] " .. text) end
local kGiveUpSeconds = 60
local startedAt = os.time()
frames = 0
local quitting = false
local moments = {}
function moments.LuaUpdate()
    if Step then Step() end
    if quitting then return end
    if Done() or os.difftime(os.time(), startedAt) >= kGiveUpSeconds then
        quitting = true
        Log(Done() and "done" or "gave up")
        QV.AppMain.Instance:ShutDown()
    end
end
function moments.LuaLateUpdate() frames = frames + 1 end
function moments.LuaFixedUpdate() end
function moments.LuaOnApplicationPause() end
function moments.LuaOnApplicationFocus() end
function moments.LuaOnApplicationQuit() end
function moments.LuaOnDisable() end
QV.LuaEnvironment.RegisterLuaMain(moments)
)";

class QvclientNetTest : public testing::Test {
  protected:
    void SetUp() override {
        const std::string key = PackageKey();
        ASSERT_EQ(24u, key.size());
        std::ofstream(work / "key") << key;
        fs::permissions(work / "key", fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(work / "gateway.json") << R"({"defaultConnection": {"version": "reply", "rspVsn": {
            "vsn": "9.8.7", "md5": "0123456789abcdef0123456789abcdef",
            "cdnUrl": ["http://127.0.0.1:7100/first/", "http://127.0.0.2:7100/second/"]}}})";
        std::vector<std::string> args{
            "--key-file", (work / "key").string(), "--script", (work / "gateway.json").string(), "--port",
            "0",          "--max-seconds",         "120"};
        for (const std::string& address : LocalhostAddresses()) {
            args.push_back("--listen");
            args.push_back(address);
        }
        gateway = StartChild(QVGATEWAY_PATH, args, true);
        ASSERT_TRUE(gateway.ReadUntil("\n", std::chrono::seconds(60))) << gateway.text;
        ASSERT_EQ(0u, gateway.text.rfind("port ", 0)) << gateway.text;
        port = std::stoi(gateway.text.substr(5));
    }
    void TearDown() override { gateway.Stop(); }
    // Runs qvclient on the sample package with the script (the frame above, then `body` with PORT replaced).
    Child RunScript(std::string body) {
        for (size_t at = body.find("PORT"); at != std::string::npos; at = body.find("PORT", at))
            body.replace(at, 4, std::to_string(port));
        const fs::path script = work / "script.lua";
        std::ofstream(script) << kScriptFrame << body;
        // The frame limit only ends a run whose script never got to quit (past the give-up at 30 frames a
        // second).
        Child client =
            StartChild(QVCLIENT_PATH, {"--package", SAMPLE_PACKAGE, "--data", (work / "data").string(),
                                       "--frames", "2700", "--lua", script.string()});
        client.Wait();
        return client;
    }

    testsupport::TempFolder folder;
    const fs::path work = folder.Path();
    Child gateway;
    int port = 0;
};

TEST_F(QvclientNetTest, ScriptQueriesTheVersionAndGetsItsZeroBytesEchoed) {
    Child client = RunScript(R"(
local WNetUtility = QV.WNet.Utility.WNetUtility
local payload = "\0zero\0bytes\255\0"
local version, echo, asking = false, false, false
function Done() return version and echo end

-- The sample's own query may still hold the request/reply client: ask again on a later frame then.
function Step()
    if version or asking then return end
    asking = true
    local request = WNetUtility.ReqVsn()
    request.vsn = "0.1.0"
    request.appName = "nettest"
    request.sid = 3
    WNetUtility.RequestVsnInternal("localhost", PORT, request, function(rsp)
        asking = false
        if rsp.errorMsg == "Current rpc service is busy" then return end
        assert(rsp.isSuccess, "version query failed: " .. tostring(rsp.errorMsg))
        Log("version " .. rsp.vsn .. " md5 " .. rsp.md5 .. " cdn " .. #rsp.cdnUrl .. " " .. rsp.cdnUrl[1] .. " "
            .. rsp.cdnUrl[2])
        version = true
    end, 1, 30)
end

local channel = QV.QVFacade.WnetMgr:CreateSocketChannel("nettest", true)
channel:AddLuaOnConnectedListener(function()
    Log("connected, sending " .. #payload .. " bytes")
    channel:Send(payload, 1, 1)
end)
channel:AddLuaOnReceiveListener(function(group, cmd, data)
    Log("echo on (" .. group .. ", " .. cmd .. "): " .. #data .. " bytes, "
        .. (data == payload and "the same" or "different"))
    QV.QVFacade.WnetMgr:DestroySocketChannel("nettest")
    echo = true
end)
channel:AddLuaOnErrorListener(function(code, message) Log("error " .. code .. " " .. message) end)
channel:ConnectWithDomainNameAsync("localhost", PORT, 30, 10)
)");
    EXPECT_EQ(0, client.Wait()) << client.text;
    EXPECT_TRUE(InOrder(client.text,
                        {"[WNetChannel] ConnectedEvent?.Invoke();", "[nettest] connected, sending 13 bytes",
                         "[nettest] echo on (1, 1): 13 bytes, the same"}));
    EXPECT_NE(std::string::npos,
              client.text.find("[nettest] version 9.8.7 md5 0123456789abcdef0123456789abcdef cdn "
                               "2 http://127.0.0.1:7100/first/ http://127.0.0.2:7100/second/"))
        << client.text;
    EXPECT_TRUE(InOrder(client.text, {"[nettest] done", "[AppMain] OnApplicationQuit"}));
}

TEST_F(QvclientNetTest, ScriptErrorInOnReceiveReachesTheFrameGuardAndTheFramesGoOn) {
    Child client = RunScript(R"(
local received, failedAt, secondAt = 0, nil, nil
function Done() return secondAt ~= nil and frames > secondAt + 2 end

local channel = QV.QVFacade.WnetMgr:CreateSocketChannel("nettest", true)
channel:AddLuaOnConnectedListener(function()
    channel:Send("first", 1, 1)
    channel:Send("second", 1, 2)
end)
channel:AddLuaOnReceiveListener(function(group, cmd, data)
    received = received + 1
    if cmd == 1 then
        failedAt = frames
        error("onReceive failed on purpose")
    end
    secondAt = frames
    Log("second echo " .. data .. (secondAt > failedAt and " on a later frame" or " on the same frame"))
end)
channel:ConnectWithDomainNameAsync("localhost", PORT, 30, 10)
)");
    EXPECT_EQ(0, client.Wait()) << client.text;
    EXPECT_TRUE(
        InOrder(client.text, {"onReceive failed on purpose", "[nettest] second echo second on a later frame",
                              "[nettest] done", "[AppMain] OnApplicationQuit"}));
    // The guard's error line: the exception's type, then the script's message at its place.
    const size_t failed = client.text.find("onReceive failed on purpose");
    ASSERT_NE(std::string::npos, failed);
    const size_t lineStart = client.text.rfind('\n', failed) + 1;
    const std::string line = client.text.substr(lineStart, failed - lineStart);
    EXPECT_EQ(0u, line.find("[Error] LuaException: ")) << line;
    EXPECT_NE(std::string::npos, line.find("script.lua:")) << line;
}

}  // namespace
