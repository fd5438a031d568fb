// The UDP profiler on a real loopback socket: what it logs for each datagram, and how it ends.
#include "net/udp/UdpProfileServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "net/udp/UdpProfileUtil.h"

namespace UDPProfile {
namespace {

// Uses a fresh socket for each call, so nothing carries over between datagrams. A failed ASSERT
// leaves only this helper; the caller then fails in its own wait for the log line.
void SendDatagram(int port, std::string_view bytes) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(static_cast<long>(bytes.size()),
              ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
    ::close(fd);
}

// The line is logged from the receive thread, so the capture is polled, with a real-time limit.
// Text captured before the call counts too.
bool WaitForLine(const engine::LogCapture& capture, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!capture.Contains(text)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class UdpProfileServerTest : public testing::Test {
  protected:
    engine::FakeClock clock_;
    engine::Player player_;
};

TEST_F(UdpProfileServerTest, CreateServerMakesAPersistentNodeOnTheDefaultPortUnlessSet) {
    UdpProfileServer* server = UdpProfileUtil::CreateServer();
    EXPECT_EQ("udp_profiler", server->GetNode()->Name());
    EXPECT_TRUE(server->GetNode()->SurvivesSceneLoads());
    EXPECT_EQ(5566, server->Port());
    // Creating a server opens no socket, so neither port has to be free on the machine running the
    // test.
    EXPECT_EQ(7001, UdpProfileUtil::CreateServer(7001)->Port());
}

TEST_F(UdpProfileServerTest, LogsEachDatagramEscapedAndEndsOnQuit) {
    engine::LogCapture capture;
    // Port 0 lets the system pick a free port, which is why the datagrams below go to BoundPort().
    UdpProfileServer* server = UdpProfileUtil::CreateServerAndStart(0);
    ASSERT_NE(0, server->BoundPort());
    EXPECT_TRUE(capture.Contains("waiting for UDP dgram"));

    struct Case {
        std::string_view sent;
        std::string_view logged;
    };
    // The second case sends six bytes. The backslash is escaped as well, to \x5C, so a sent byte
    // 0x01 and the typed characters \x01 stay distinguishable in the log.
    const Case cases[] = {
        {"frame 12: 16.6ms", "Profile recieve: frame 12: 16.6ms"},
        {std::string_view("a\x01\n\xff\\b", 6),
         "Profile recieve: a\\x01\\x0A\\xFF\\x5Cb"},  // no raw control bytes
    };
    for (const Case& c : cases) {
        SendDatagram(server->BoundPort(), c.sent);
        EXPECT_TRUE(WaitForLine(capture, c.logged)) << c.logged;
    }

    server->SocketQuit();  // returns once the receive thread has ended
    EXPECT_TRUE(capture.Contains("disconnect"));
    EXPECT_EQ(0, server->BoundPort());
}

TEST_F(UdpProfileServerTest, QuitWithoutInitSocketOnlyLogsDisconnect) {
    UdpProfileServer* server = UdpProfileUtil::CreateServer();
    // Captures only from here, after creation, so the single line counted below comes from
    // SocketQuit alone.
    engine::LogCapture capture;
    server->SocketQuit();
    ASSERT_EQ(1u, capture.Lines().size());
    EXPECT_EQ("disconnect", capture.Lines()[0].text);
}

TEST_F(UdpProfileServerTest, BindsLoopbackOnlyUnlessAskedForEveryAddress) {
    for (const bool any : {false, true}) {
        UdpProfileServer* server = UdpProfileUtil::CreateServer(0);
        // The address choice has to be set before InitSocket, which does the binding. Port 0 keeps
        // the two rounds from competing for a fixed port.
        server->SetBindAnyAddress(any);
        server->InitSocket();
        EXPECT_EQ(any ? "0.0.0.0" : "127.0.0.1", server->BoundAddress());
        server->SocketQuit();
    }
}

}  // namespace
}  // namespace UDPProfile
