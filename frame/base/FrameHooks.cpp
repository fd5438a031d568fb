#include "frame/base/FrameHooks.h"

#include "engine/content/Application.h"

namespace QV {

FrameHooks& FrameHooks::Current() {
    static FrameHooks* const hooks = new FrameHooks();  // never destroyed: read until the process ends
    return *hooks;
}

std::string FrameHooks::HotUpdateLoadPath(const std::string& relativePath) {
    const FrameHooks& hooks = Current();
    if (hooks.hotUpdateLoadPath) return hooks.hotUpdateLoadPath(relativePath);
    return engine::Application::StreamingAssetsPath() + "/" + relativePath;
}

}  // namespace QV
