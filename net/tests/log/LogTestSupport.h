#pragma once
// What the log client's tests share: the test application they run in, starting a client against the log
// service, and reading the JSON of stored rows.

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/content/Application.h"
#include "engine/content/Prefs.h"
#include "engine/core/Player.h"
#include "engine/web/WebRequestWorker.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/JsonValue.h"
#include "net/log/WLogClient.h"

namespace qvtest {

// The application "net.qv.test" 1.2.3 with its package in `dir`, its data in dir/data and its preferences
// open.
inline bool ConfigureTestApplication(const std::filesystem::path& dir) {
    engine::PackageSettings package;
    package.identifier = "net.qv.test";
    package.version = "1.2.3";
    return engine::Application::Configure(dir, dir / "data", package) &&
           engine::Prefs::Open(dir / "data" / "prefs.json");
}

// Init as game "1001" of "net.qv.test" in sandbox mode, against the log service of the current settings,
// running `frame` until the filter request has finished (at most 200 frames). False when it did not.
inline bool StartInSandbox(QV::Log::WLogClient& client, engine::Player& player,
                           const std::function<void()>& frame) {
    QV::Log::DeviceInfo device;
    device.device_model = "QV-1";
    bool started = false;
    client.Init("1001", "net.qv.test", "1.2.3", "ch", true, &device, {}, [&] { started = true; });
    // A bound only a fault reaches, in real time: the number of frames depends on the worker's pace.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started && std::chrono::steady_clock::now() < deadline) {
        engine::WebRequestWorker::Of(player)->WaitForFinished(std::chrono::milliseconds(200));
        frame();
    }
    return started;
}

inline QVFramework::JsonValue Parse(const std::string& text) {
    return QVFramework::JsonDictionaryParser::Parse(text);
}

// The value at a path of keys; null when a step is missing.
inline const QVFramework::JsonValue* At(const QVFramework::JsonValue& root,
                                        std::initializer_list<std::string_view> path) {
    const QVFramework::JsonValue* at = &root;
    for (std::string_view key : path) {
        const auto* object = at->Get<QVFramework::JsonDictionary>();
        at = object != nullptr ? object->Find(key) : nullptr;
        if (at == nullptr) return nullptr;
    }
    return at;
}

// The text at a path of keys; empty when a step is missing or the value is no text.
inline std::string TextAt(const QVFramework::JsonValue& root, std::initializer_list<std::string_view> path) {
    const QVFramework::JsonValue* at = At(root, path);
    const auto* text = at != nullptr ? at->Get<std::string>() : nullptr;
    return text != nullptr ? *text : std::string();
}

}  // namespace qvtest
