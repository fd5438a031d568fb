/*
 * Queues messages from any thread and hands them to components of named nodes on the main thread.
 * Send only appends under the mutex. A player service calls DeliverPending at the frame start,
 * which runs the hook, takes the whole queue at once and delivers with the lock released, so a
 * receiver may send again without a deadlock.
 */
#include "engine/native/NativeMessages.h"

#include <cassert>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"

namespace engine {

namespace {

struct Message {
    std::string nodeName;
    std::string method;
    std::string text;
};

struct Queue {
    std::mutex mutex;
    std::deque<Message> messages;          // guarded by mutex
    std::function<void()> beforeDelivery;  // main thread only
};

Queue& State() {
    static Queue* queue = new Queue();  // never destroyed: native threads may send at exit
    return *queue;
}

class DeliveryService : public PlayerService {
  public:
    void BeginFrame() override { NativeMessages::DeliverPending(); }
};

void Deliver(const Message& message) {
    Node* node = World::Current().FindNode(message.nodeName);
    if (node == nullptr) {
        Log::Warning("Native message " + message.method + " dropped: no active node named " +
                     message.nodeName);
        return;
    }
    bool received = false;
    for (NativeMessageReceiver* receiver : node->GetComponents<NativeMessageReceiver>()) {
        try {
            // The call stands left of the ||, so a receiver gets the message even when an earlier
            // one has already accepted it.
            received = receiver->ReceiveNativeMessage(message.method, message.text) || received;
        } catch (const std::exception& e) {
            // A receiver that throws counts as having received the message, so the error is not
            // followed by a warning that nothing receives it.
            received = true;
            Log::Error("Native message " + message.method + " to " + message.nodeName +
                       " failed: " + e.what());
        }
    }
    if (!received) {
        Log::Warning("Native message " + message.method + " dropped: nothing on " + message.nodeName +
                     " receives it");
    }
}

}  // namespace

void NativeMessages::Send(std::string nodeName, std::string method, std::string text) {
    Queue& queue = State();
    std::lock_guard lock(queue.mutex);
    queue.messages.push_back({std::move(nodeName), std::move(method), std::move(text)});
}

void NativeMessages::DeliverEachFrame() {
    Player* player = Player::Current();
    assert(player != nullptr && "no Player is running");
    // Where asserts are compiled out, a missing player makes this do nothing.
    if (player != nullptr) player->Service<DeliveryService>();
}

void NativeMessages::SetBeforeDelivery(std::function<void()> hook) {
    State().beforeDelivery = std::move(hook);
}

void NativeMessages::DeliverPending() {
    Queue& queue = State();
    if (queue.beforeDelivery) {
        const std::function<void()> hook = queue.beforeDelivery;  // it may replace itself
        // Runs before the queue is taken and without the lock, so messages the hook sends go out
        // in this same delivery.
        hook();
    }
    std::deque<Message> taken;
    {
        std::lock_guard lock(queue.mutex);
        taken.swap(queue.messages);
    }
    for (const Message& message : taken) Deliver(message);
}

size_t NativeMessages::PendingCount() {
    Queue& queue = State();
    std::lock_guard lock(queue.mutex);
    return queue.messages.size();
}

void NativeMessages::Clear() {
    Queue& queue = State();
    queue.beforeDelivery = nullptr;
    std::lock_guard lock(queue.mutex);
    queue.messages.clear();
}

}  // namespace engine
