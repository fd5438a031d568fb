#pragma once
// AppsFlyer events: every one goes to the plugin "appsflyer". Main thread.

#include <cstdint>

#include "platform/analytics/detail/KeyEventLog.h"

namespace QV::NativeCore {

class AppflyerEventLog : public detail::KeyEventLog<AppflyerEventLog> {
  public:
    static constexpr const char* kPlugin = Wsdk::ThirdEvent::Appsflyer;
    static constexpr int32_t ThirdPlatformId = 10003;  // the older path's id; nothing reads it
};

class AppflyerEventLogForLua : public detail::KeyEventLogForLua<AppflyerEventLogForLua> {
  public:
    static constexpr const char* kPlugin = Wsdk::ThirdEvent::Appsflyer;
    static constexpr int32_t ThirdPlatformId = AppflyerEventLog::ThirdPlatformId;
};

}  // namespace QV::NativeCore
