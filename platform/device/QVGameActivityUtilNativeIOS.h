#pragma once
// The iOS twin of the activity utilities' native entry points (the tracking-permission request, the alert
// view, the toast). On this platform each one does nothing; nothing in the client calls them.

#include <cstdint>
#include <string>

namespace QV::NativeCore {

class QVGameActivityUtilNativeIOS {
  public:
    static void RequestIOSAtt() {}
    static void ShowAlertView(const std::string& /*title*/, const std::string& /*content*/,
                              const std::string& /*okText*/, const std::string& /*cancelText*/) {}
    static void ShowToast(const std::string& /*message*/, int32_t /*duration*/) {}
};

}  // namespace QV::NativeCore
