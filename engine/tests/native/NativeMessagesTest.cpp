/*
 * Messages sent by node name wait in a queue until the player runs a frame, which hands them to a
 * receiver component on the named node. The fixture builds a player with one node holding an
 * inbox, and its RunFrame drives both. The inbox stamps what it receives with its own frame
 * number, so a test can tell which frame delivered a message. The queue and the hook are static
 * state of NativeMessages, so the fixture's destructor clears them before the next test starts.
 */
#include "engine/native/NativeMessages.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"

namespace engine {
namespace {

// Receives "Record" (kept with the frame it arrived in) and "Fail" (throws); anything else is not its own.
class Inbox : public Component, public NativeMessageReceiver {
  public:
    struct Received {
        std::string text;
        int frame;
    };
    // Asking for delivery on creation means that adding an Inbox is enough for the player's frames
    // to deliver.
    void OnCreate() override { NativeMessages::DeliverEachFrame(); }
    bool ReceiveNativeMessage(std::string_view method, const std::string& text) override {
        // Throws before anything is stored, so a failed message leaves no entry and shows up in
        // the error log alone.
        if (method == "Fail") throw std::runtime_error("inbox broke");
        // Returning false tells the delivery that this component did not take the message.
        if (method != "Record") return false;
        received.push_back({text, frame});
        // Runs after the entry is stored and still inside the delivery, so a callback that sends a
        // message does so mid-delivery.
        if (onReceive) onReceive(text);
        return true;
    }
    std::vector<Received> received;
    int frame = 0;
    std::function<void(const std::string&)> onReceive;
};

class NativeMessagesTest : public testing::Test {
  protected:
    // Members are built in declaration order: player_ comes first, so its world exists when the
    // node is created here.
    NativeMessagesTest() : inbox_(player_.GetWorld().CreateNode("Inbox", nullptr)->AddComponent<Inbox>()) {}
    ~NativeMessagesTest() override { NativeMessages::Clear(); }

    void RunFrame() {
        // Counted before the player's frame, so what the first frame delivers is stamped 1 and not
        // 0.
        ++inbox_->frame;
        player_.RunFrame(0.02);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& r : inbox_->received) texts.push_back(r.text);
        return texts;
    }

    Player player_;
    Inbox* inbox_;
};

TEST_F(NativeMessagesTest, MessagesFromAnyThreadArriveAtTheNextFrameStartInArrivalOrder) {
    NativeMessages::Send("Inbox", "Record", "main");
    EXPECT_TRUE(inbox_->received.empty());  // never inside the sending call
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                NativeMessages::Send("Inbox", "Record", std::to_string(t) + ":" + std::to_string(i));
        });
    }
    for (auto& sender : senders) sender.join();
    // One message from the main thread plus 4 x 50 from the senders; joining them first makes the
    // count final.
    EXPECT_EQ(201u, NativeMessages::PendingCount());
    RunFrame();
    ASSERT_EQ(201u, inbox_->received.size());
    EXPECT_EQ("main", inbox_->received[0].text);
    std::vector<int> next(4, 0);  // each sender's messages keep their order
    for (size_t i = 1; i < inbox_->received.size(); ++i) {
        const std::string& text = inbox_->received[i].text;
        const int t = text[0] - '0';
        // Threads may interleave freely, so the check follows one counter per sender: after "2:0"
        // the next text starting with 2 must be "2:1".
        EXPECT_EQ(std::to_string(t) + ":" + std::to_string(next[t]++), text);
        EXPECT_EQ(1, inbox_->received[i].frame);
    }
    EXPECT_EQ(0u, NativeMessages::PendingCount());
}

TEST_F(NativeMessagesTest, WhatADeliverySendsWaitsForTheNextFrameAndTheHookRunsFirst) {
    inbox_->onReceive = [](const std::string& text) {
        // Answers "first" alone; answering "reply" as well would queue another message on every
        // delivery.
        if (text == "first") NativeMessages::Send("Inbox", "Record", "reply");
    };
    int hookRuns = 0;
    NativeMessages::SetBeforeDelivery([&] {
        if (++hookRuns == 1) NativeMessages::Send("Inbox", "Record", "first");  // settled before the frame
    });
    RunFrame();
    ASSERT_EQ((std::vector<std::string>{"first"}), Texts());
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{"first", "reply"}), Texts());
    EXPECT_EQ(2, inbox_->received[1].frame);
    EXPECT_EQ(2, hookRuns);
}

TEST_F(NativeMessagesTest, UndeliverableMessagesAreLoggedAndTheRestStillArrive) {
    LogCapture log;
    Node* hidden = player_.GetWorld().CreateNode("Hidden", nullptr);
    hidden->AddComponent<Inbox>();
    hidden->SetActive(false);
    NativeMessages::Send("Nobody", "Record", "lost");
    // Hidden has an Inbox of its own, so its inactive state is what makes this message
    // undeliverable.
    NativeMessages::Send("Hidden", "Record", "lost");  // inactive nodes are not found
    NativeMessages::Send("Inbox", "Unknown", "lost");
    NativeMessages::Send("Inbox", "Fail", "lost");
    NativeMessages::Send("Inbox", "Record", "kept");
    RunFrame();
    EXPECT_EQ((std::vector<std::string>{"kept"}), Texts());
    EXPECT_TRUE(log.Contains(LogType::Warning, "Native message Record dropped: no active node named Nobody"));
    EXPECT_TRUE(log.Contains(LogType::Warning, "Native message Record dropped: no active node named Hidden"));
    EXPECT_TRUE(
        log.Contains(LogType::Warning, "Native message Unknown dropped: nothing on Inbox receives it"));
    EXPECT_TRUE(log.Contains(LogType::Error, "Native message Fail to Inbox failed: inbox broke"));
}

}  // namespace
}  // namespace engine
