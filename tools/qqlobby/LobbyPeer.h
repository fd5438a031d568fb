#pragma once
// The local game lobby on loopback: a plain WebSocket at "/websocket/{openid}" that answers a "pay" command
// with "pay_close" and an "open_web" with "web_close", or per connection stays silent, closes right after the
// opening handshake, or refuses the upgrade (HTTP 403). Every text and every upgrade attempt is recorded.
// One thread of its own.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qqlobby {

enum class Behaviour { Answer, Silent, Close, Refuse };

// "answer", "silent", "close" or "refuse"; false for another word.
bool ParseBehaviour(std::string_view word, Behaviour& out);

struct SeenText {
    int connection = 0;  // 1 for the first upgrade attempt
    std::string text;
};

class LobbyPeer {
  public:
    // Port 0 picks a free one.
    explicit LobbyPeer(unsigned short port = 0);
    ~LobbyPeer();
    LobbyPeer(const LobbyPeer&) = delete;
    LobbyPeer& operator=(const LobbyPeer&) = delete;

    // How successive connections are treated; the last entry holds for every later one. Default: Answer.
    void SetPlan(std::vector<Behaviour> plan);
    // Answering connections reply to every text with `text` instead of ReplyTo's reply; "" restores those.
    void SetReplyOverride(std::string text);

    unsigned short Port() const;
    // The target of each upgrade attempt, refused ones included, in order.
    std::vector<std::string> Attempts() const;
    std::vector<SeenText> Texts() const;
    // Waits (up to `limit`) until `count` texts were received.
    bool WaitForTexts(std::size_t count, std::chrono::milliseconds limit) const;
    bool WaitForAttempts(std::size_t count, std::chrono::milliseconds limit) const;

    // The reply to a received text: {"cmd":"pay_close"} to "pay", {"cmd":"web_close"} to "open_web", else "".
    static std::string ReplyTo(std::string_view text);

    // The "cmd" of a JSON object, else the text itself: what the program prints, since a pay command carries
    // the player's lobby key.
    static std::string CommandOf(std::string_view text);

    // Called on the peer's thread for each upgrade attempt ("upgrade N TARGET") and text ("text N CMD").
    void SetObserver(std::function<void(const std::string& line)> observer);

    struct Impl;  // the connections reach it

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qqlobby
