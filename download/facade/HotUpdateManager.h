#pragma once
// The scripts' record of one content-update run. For now only its shutdown, which the application root
// calls when it clears; the run's state comes with the content updater.

#include <string_view>

#include "frame/foundation/Singleton.h"

namespace QV {

class HotUpdateManager : public QVFramework::Singleton<HotUpdateManager> {
  public:
    static constexpr std::string_view kReleaseMessage = "HotUpdate Manager release";

    // Ends the content update, once for the process: logs kReleaseMessage; later calls do nothing.
    void Shutdown();
    // The singleton's release hook.
    void Release() override { Shutdown(); }

  private:
    friend class QVFramework::Singleton<HotUpdateManager>;
    HotUpdateManager() = default;

    bool isShutdown_ = false;  // main thread only
};

}  // namespace QV
