#pragma once
// What the platform tests run in: a frame loop with the reply object "EventServiceCallback", the SDK's
// stand-in installed, and a recorder of bus events. Frames are run with a chosen delta; the client-side
// caches of the activity are dropped, as in a new process, so every test meets its own stand-in.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/core/World.h"
#include "engine/native/NativeBridge.h"
#include "engine/native/NativeMessages.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/events/EventDispatcher.h"
#include "frame/foundation/StageworkAction.h"
#include "platform/PlatformSettings.h"
#include "platform/bridge/EventNativeHelper.h"
#include "platform/bridge/EventServiceCallback.h"
#include "platform/device/QVGameActivityUtil.h"
#include "platform/standin/SdkStandIn.h"

namespace QV::NativeCore::test {

// Keeps every text raised under the names it listens to, and stops listening when it goes.
class BusRecorder {
  public:
    struct Event {
        std::string name;
        std::string text;
    };

    BusRecorder() = default;
    BusRecorder(const BusRecorder&) = delete;
    BusRecorder& operator=(const BusRecorder&) = delete;
    ~BusRecorder() {
        for (const auto& [name, listener] : listeners_)
            QVFramework::EventDispatcher::UnRegEventListener<std::string>(name, listener);
    }

    void Listen(const std::string& name) {
        QVFramework::StageworkAction<const std::string&> listener([this, name](const std::string& text) {
            events_.push_back({name, text});
        });
        QVFramework::EventDispatcher::RegEventListener<std::string>(name, listener);
        listeners_.emplace_back(name, std::move(listener));
    }
    const std::vector<Event>& Events() const { return events_; }
    std::vector<std::string> TextsOf(const std::string& name) const {
        std::vector<std::string> texts;
        for (const Event& event : events_)
            if (event.name == name) texts.push_back(event.text);
        return texts;
    }
    void Clear() { events_.clear(); }

  private:
    std::vector<std::pair<std::string, QVFramework::StageworkAction<const std::string&>>> listeners_;
    std::vector<Event> events_;
};

// Runs frames of the player until done() holds, waiting on its web worker between frames; false after 60 s.
inline bool RunFramesUntil(engine::Player& player, const std::function<bool()>& done,
                           double delta = 1.0 / 30.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::WebRequestWorker::Of(player)->WaitForFinished(std::chrono::milliseconds(200));
        player.RunFrame(delta);
    }
    return true;
}

// Settings with every value the developer commands need: the test login "Tester" with account id "123", and
// the test purchase "GPA.1" with token "token-1".
inline PlatformSettings DevCommandSettings() {
    PlatformSettings settings;
    settings.devLoginName = "Tester";
    settings.devLoginAccountId = "123";
    settings.devPurchaseOrderId = "GPA.1";
    settings.devPurchaseToken = "token-1";
    return settings;
}

class PlatformTestWorld : public testing::Test {
  protected:
    PlatformTestWorld() {
        engine::Log::SetConsoleEnabled(false);
        engine::NativeBridge::AttachCurrentThread();
        EventNativeHelper::SetActivity(nullptr);
        QVGameActivityUtil::ForgetToastActivity();
        standIn_ = std::make_unique<standin::SdkStandIn>();
        standIn_->Install();
        callback_ = player_.GetWorld()
                        .CreateNode("EventServiceCallback", nullptr)
                        ->AddComponent<EventServiceCallback>();
    }
    ~PlatformTestWorld() override {
        standIn_.reset();
        engine::NativeMessages::Clear();
        EventNativeHelper::SetActivity(nullptr);
        QVGameActivityUtil::ForgetToastActivity();
        engine::Log::SetConsoleEnabled(true);
    }

    void RunFrame() { player_.RunFrame(1.0 / 30.0); }
    standin::SdkStandIn& StandIn() { return *standIn_; }
    EventServiceCallback& Callback() { return *callback_; }

    engine::LogCapture log_;
    engine::Player player_;
    BusRecorder bus_;

  private:
    std::unique_ptr<standin::SdkStandIn> standIn_;
    EventServiceCallback* callback_ = nullptr;
};

}  // namespace QV::NativeCore::test
