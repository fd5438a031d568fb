/*
 * Trades two vectors under the lock, so actions run with the mutex free and may queue more without
 * deadlock.
 */
#include "platform/webview/EngineThreadModule.h"

#include <exception>
#include <string>
#include <utility>

#include "frame/log/QVLog.h"

namespace QVFramework::WebView {

void EngineThreadModule::RunOnMainThread(std::function<void()> action) {
    if (!action) return;
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
    pending_.store(true, std::memory_order_release);  // the lock orders it with the list
}

void EngineThreadModule::Update() {
    if (!pending_.load(std::memory_order_acquire)) return;
    {
        std::lock_guard lock(mutex_);
        // Swapped and the flag cleared under one lock: an append after it raises the flag again,
        // so no action is left unnoticed.
        running_.swap(actions_);
        pending_.store(false, std::memory_order_release);
    }
    for (auto& action : running_) {
        try {
            action();
        } catch (const std::exception& e) {
            QVLog::Error(std::string("[WebView] a callback failed: ") + e.what());
        }
    }
    running_.clear();
}

}  // namespace QVFramework::WebView
