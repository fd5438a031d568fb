#pragma once
// The SDK's log callback: a proxy of the native interface "com.qv.wlibrary.model.wlog.IWLogClient" whose
// methods the SDK calls on a thread of its own; each one only calls the thread-safe report entry points.

#include "engine/native/NativeProxy.h"

namespace QV::Log {

class WLogClientAndroidImpl : public engine::NativeProxy {
  public:
    static constexpr const char* kInterfaceName = "com.qv.wlibrary.model.wlog.IWLogClient";
    static constexpr const char* kClientClassName = "com.qv.wlibrary.model.wlog.WLogClient";

    WLogClientAndroidImpl();

    // Hands a new proxy to the static "setClient" of the SDK's log class, once per process: a failure is
    // logged as an exception (which the crash hook records) and the next call tries again. True once set.
    static bool SetupAndroidLogImpl();
    // The next SetupAndroidLogImpl hands a proxy over again, as in a new process (tests).
    static void ForgetClient();
};

}  // namespace QV::Log
