#pragma once
// A "java.lang.Runnable" of the client's side: handed to the native side (an activity's runOnUiThread), which
// calls its "run" on a thread of its own. The work runs on that thread and may only touch what it captured.

#include <functional>
#include <utility>

#include "engine/native/NativeProxy.h"

namespace engine {

class NativeRunnable : public NativeProxy {
  public:
    static constexpr const char* kInterfaceName = "java.lang.Runnable";

    explicit NativeRunnable(std::function<void()> work) : NativeProxy(kInterfaceName) {
        Handle("run", [work = std::move(work)](const NativeArgs&) {
            if (work) work();
            return NativeValue{};
        });
    }
};

}  // namespace engine
