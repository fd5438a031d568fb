#pragma once
// Messages of the native side to a named node of the scene: the native side sends the node's name, a method
// name and one text from any thread; the engine delivers them on the main thread at the start of the next
// frame, in the order they arrived, never inside the sending call. A component receives them by deriving
// from NativeMessageReceiver as well.
//
//   class Inbox : public engine::Component, public engine::NativeMessageReceiver {
//       void OnCreate() override { engine::NativeMessages::DeliverEachFrame(); }
//       bool ReceiveNativeMessage(std::string_view method, const std::string& text) override;
//   };
//   engine::NativeMessages::Send("Inbox", "OnReply", "{}");   // any thread

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class NativeMessageReceiver {
  public:
    virtual ~NativeMessageReceiver() = default;
    // Main thread, at a frame start. False when this receiver has no method of that name.
    virtual bool ReceiveNativeMessage(std::string_view method, const std::string& text) = 0;
};

class NativeMessages {
  public:
    // Any thread. Kept until a frame of a player that delivers them starts (see DeliverEachFrame).
    static void Send(std::string nodeName, std::string method, std::string text);

    // Main thread, with a current player: from its next frame on, each frame starts with a delivery.
    // Receivers call it when they are made; calling it again changes nothing.
    static void DeliverEachFrame();

    // Main thread, at each delivery before the queue is taken: where a fake native side settles what it
    // was asked before the frame (its threads, its replies held for a number of frames). Empty: none.
    static void SetBeforeDelivery(std::function<void()> hook);

    // One delivery, what the frame start runs: every message queued when it began goes, in arrival order,
    // to the receivers of the first active node of its name (World::FindNode). A message without such a
    // node or receiver is logged as a warning and dropped; a receiver that throws is logged as an error and
    // the delivery goes on. Messages sent meanwhile wait for the next delivery.
    static void DeliverPending();

    static size_t PendingCount();
    // Drops every queued message and the hook (tests).
    static void Clear();
};

}  // namespace engine
