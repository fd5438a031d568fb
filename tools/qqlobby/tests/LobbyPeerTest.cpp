/*
 * Tests the lobby twice: in-process through LobbyPeer, and as a child process through its printed
 * lines. A blocking Client plays the game's side on the test thread while the peer works on its
 * own. Recording is therefore asynchronous to a plain send, and the tests wait for the text or
 * line they need before comparing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "tools/qqlobby/LobbyPeer.h"
#include "tools/testsupport/ToolRun.h"

namespace qqlobby {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

// A blocking client of the lobby's socket.
class Client {
  public:
    // False means the handshake failed, as with a 403; a failed TCP connection throws instead.
    bool Open(unsigned short port, const std::string& target) {
        tcp::resolver resolver(io_);
        asio::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
        boost::system::error_code ec;
        ws_.handshake("127.0.0.1", target, ec);
        return !ec;
    }
    // Blocks until a message arrives, so it suits only texts the peer replies to; Send is for the
    // others.
    std::string Exchange(const std::string& text) {
        ws_.text(true);
        ws_.write(asio::buffer(text));
        boost::beast::flat_buffer buffer;
        ws_.read(buffer);
        return boost::beast::buffers_to_string(buffer.cdata());
    }
    void Send(const std::string& text) {
        ws_.text(true);
        ws_.write(asio::buffer(text));
    }
    // The close the peer starts, read as the error the next read gives.
    bool ClosedByPeer() {
        boost::beast::flat_buffer buffer;
        boost::system::error_code ec;
        ws_.read(buffer, ec);
        // This error requires a WebSocket close handshake; a connection that is merely dropped
        // gives a different one.
        return ec == websocket::error::closed;
    }

  private:
    asio::io_context io_;
    websocket::stream<tcp::socket> ws_{io_};
};

TEST(LobbyPeerTest, AnswersCommandsRecordsTextsAndFollowsItsPlan) {
    LobbyPeer peer;
    peer.SetPlan({Behaviour::Refuse, Behaviour::Close, Behaviour::Answer});
    EXPECT_FALSE(Client().Open(peer.Port(), "/websocket/A7"));
    {
        Client closing;
        ASSERT_TRUE(closing.Open(peer.Port(), "/websocket/A7"));
        EXPECT_TRUE(closing.ClosedByPeer());
    }
    Client client;
    ASSERT_TRUE(client.Open(peer.Port(), "/websocket/A7"));
    EXPECT_EQ(R"({"cmd":"pay_close"})", client.Exchange(R"({"cmd":"pay","param":"x"})"));
    EXPECT_EQ(R"({"cmd":"web_close"})", client.Exchange(R"({"cmd":"open_web","param":"","url":"u"})"));
    client.Send("{'cmd':'game_exit'}");
    // Send returns before the peer has necessarily read the text, so the third record has to be
    // waited for.
    ASSERT_TRUE(peer.WaitForTexts(3, 60s));
    // Later connections keep the plan's last entry; only the lobby's path is upgraded.
    Client later;
    EXPECT_TRUE(later.Open(peer.Port(), "/websocket/B8"));
    EXPECT_FALSE(Client().Open(peer.Port(), "/elsewhere"));
    EXPECT_FALSE(Client().Open(peer.Port(), "/websocket/"));

    // Six attempts in order, including the refused ones and the two with an unwanted path.
    const std::vector<std::string> attempts{"/websocket/A7", "/websocket/A7", "/websocket/A7",
                                            "/websocket/B8", "/elsewhere",    "/websocket/"};
    EXPECT_EQ(attempts, peer.Attempts());
    const auto texts = peer.Texts();
    ASSERT_EQ(3u, texts.size());
    // The refused and the closed connection took numbers 1 and 2.
    EXPECT_EQ(3, texts[0].connection);
    EXPECT_EQ(R"({"cmd":"pay","param":"x"})", texts[0].text);
    EXPECT_EQ("{'cmd':'game_exit'}", texts[2].text);
}

TEST(LobbyPeerTest, ProgramPrintsItsPortUpgradesAndCommandsButNoKeys) {
    testsupport::Child child = testsupport::StartChild(QVQQLOBBY_PATH, {"--plan", "refuse,answer"});
    ASSERT_TRUE(child.ReadUntil("\n", 60s));
    // For a line like "port 40123", the number starts after the first space, and stoi stops at the
    // line's end.
    const auto port = static_cast<unsigned short>(std::stoi(child.text.substr(child.text.find(' ') + 1)));
    EXPECT_FALSE(Client().Open(port, "/websocket/A7"));
    Client client;
    ASSERT_TRUE(client.Open(port, "/websocket/A7"));
    EXPECT_EQ(R"({"cmd":"pay_close"})", client.Exchange(R"({"cmd":"pay","param":"openkey%3DK9"})"));
    // The number is 2 because the refused upgrade was number 1. The line comes through the child's
    // output, separately from the socket reply, hence the wait.
    ASSERT_TRUE(child.ReadUntil("text 2 pay\n", 60s)) << child.text;
    child.Stop();
    // The program blocks SIGTERM and SIGINT and collects them with sigtimedwait, so either one
    // ends in a normal return of 0.
    EXPECT_EQ(0, child.status);
    EXPECT_TRUE(testsupport::InOrder(
        child.text, {"port ", "upgrade 1 /websocket/A7", "upgrade 2 /websocket/A7", "text 2 pay"}));
    // K9 was sent inside the pay command's param, of which the printed line shows just the cmd.
    EXPECT_EQ(std::string::npos, child.text.find("K9"));

    // The second word, loud, names no behaviour, so the whole plan is rejected before a peer is
    // created.
    const testsupport::ToolRun bad = testsupport::RunTool(QVQQLOBBY_PATH, "--plan answer,loud");
    EXPECT_EQ(2, bad.exitCode);
    EXPECT_NE(std::string::npos, bad.output.find("bad value for --plan"));
}

}  // namespace
}  // namespace qqlobby
