#pragma once
// The shape the AppsFlyer and Firebase classes share: events sent to one fixed plugin. Vendor names the
// plugin (a class with `static constexpr const char* kPlugin`).

#include <optional>
#include <string>
#include <vector>

#include "frame/util/JsonValue.h"
#include "platform/analytics/ThirdEvent.h"

namespace QV::NativeCore::detail {

template <typename Vendor>
class KeyEventLog {
  public:
    static void TrackEvent(const std::string& eventName) {
        Wsdk::ThirdEvent::TrackEvent(eventName, std::vector<std::string>{Vendor::kPlugin});
    }
    static void TrackEvent(const std::string& eventName, const QVFramework::JsonDictionary& eventValue) {
        if (auto json = Wsdk::ThirdEvent::WriteArgs(eventValue))
            Wsdk::ThirdEvent::TrackEvent(eventName, json, std::vector<std::string>{Vendor::kPlugin});
    }
};

// The scripts' form: the event's values come as JSON text.
template <typename Vendor>
class KeyEventLogForLua {
  public:
    static void TrackEvent(const std::string& eventName) {
        Wsdk::ThirdEvent::TrackEvent(eventName, std::vector<std::string>{Vendor::kPlugin});
    }
    static void TrackEvent(const std::string& eventName, const std::optional<std::string>& eventValueJson) {
        Wsdk::ThirdEvent::TrackEvent(eventName, eventValueJson, std::vector<std::string>{Vendor::kPlugin});
    }
};

}  // namespace QV::NativeCore::detail
