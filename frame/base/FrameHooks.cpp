/*
 * Holds the process-wide hook table, replays the script-class registrations into each new
 * environment and resolves hot-update paths.
 */
#include "frame/base/FrameHooks.h"

#include <algorithm>

#include "engine/content/Application.h"

namespace QV {

FrameHooks& FrameHooks::Current() {
    static FrameHooks* const hooks = new FrameHooks();  // never destroyed: read until the process ends
    return *hooks;
}

void FrameHooks::AddScriptClasses(ScriptClasses registerClasses) {
    // Compares function addresses, so a library installed twice registers its classes once and
    // keeps its first place in the order.
    if (std::find(scriptClasses.begin(), scriptClasses.end(), registerClasses) == scriptClasses.end())
        scriptClasses.push_back(registerClasses);
}

void FrameHooks::RegisterScriptClasses(binding::LuaEnv& env) const {
    for (const ScriptClasses registerClasses : scriptClasses) registerClasses(env);
}

std::string FrameHooks::HotUpdateLoadPath(const std::string& relativePath) {
    const FrameHooks& hooks = Current();
    // Without the hook, "a/b" becomes the streaming-assets folder followed by "/a/b".
    if (hooks.hotUpdateLoadPath) return hooks.hotUpdateLoadPath(relativePath);
    return engine::Application::StreamingAssetsPath() + "/" + relativePath;
}

}  // namespace QV
