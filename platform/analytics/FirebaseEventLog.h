#pragma once
// Firebase events: every one goes to the plugin "firebase". Main thread.

#include <cstdint>

#include "platform/analytics/detail/KeyEventLog.h"

namespace QV::NativeCore {

class FirebaseEventLog : public detail::KeyEventLog<FirebaseEventLog> {
  public:
    static constexpr const char* kPlugin = Wsdk::ThirdEvent::Firebase;
    static constexpr int32_t ThirdPlatformId = 10004;  // the older path's id; nothing reads it
};

class FirebaseEventLogForLua : public detail::KeyEventLogForLua<FirebaseEventLogForLua> {
  public:
    static constexpr const char* kPlugin = Wsdk::ThirdEvent::Firebase;
    static constexpr int32_t ThirdPlatformId = FirebaseEventLog::ThirdPlatformId;
};

}  // namespace QV::NativeCore
