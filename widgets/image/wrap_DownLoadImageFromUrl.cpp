// How scripts see the picture loader (QV.UIFramework.DownLoadImageFromUrl): Get, then a chain of settings
// each returning the loader, then StartLoad; textures cross as handles that read nil once destroyed.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "widgets/image/DownLoadImageFromUrl.h"

namespace QV::UIFramework {

namespace {

using Loader = DownLoadImageFromUrl;

// Wraps a script function as a loader action with the same argument types, so each setter below
// only names what its action receives.
template <typename... Args>
std::function<void(Args...)> Callback(binding::LuaFunction fn) {
    // An unset function becomes an empty action, which the loader tests for and skips, so passing
    // none clears an action set earlier.
    if (!fn) return {};
    // Shared ownership makes the wrapper copyable, as std::function requires, and the loader does
    // copy an action before each call. The script function is released with the last copy,
    // normally when OnDestroy empties the actions.
    auto held = std::make_shared<binding::LuaFunction>(std::move(fn));
    return [held](Args... args) { held->Call(args...); };
}

}  // namespace

// The setters hand back the loader pointer they get from C++, which is what makes chaining work;
// StartLoad returns nothing and so ends the chain.
void WrapDownLoadImageFromUrl(binding::LuaEnv& env) {
    // What scripts read of a loaded picture.
    binding::ClassBinder<engine::Texture>(env, "engine.Texture")
        .Property("width", [](const engine::Texture& t) { return t.Width(); })
        .Property("height", [](const engine::Texture& t) { return t.Height(); })
        .Property("name", [](const engine::Texture& t) { return t.Name(); });
    // The three text properties have no setters. The hash is empty until StartLoad has accepted
    // the address, and the file path stays empty when the texture came from memory.
    binding::ClassBinder<Loader>(env, "QV.UIFramework.DownLoadImageFromUrl")
        .Base<engine::Component>()
        .Property(
            "enableLog", [](const Loader& l) { return l.enableLog; },
            [](Loader& l, bool b) { l.enableLog = b; })
        .Property("url", [](const Loader& l) { return l.Url(); })
        .Property("uniqueHash", [](const Loader& l) { return l.UniqueHash(); })
        .Property("absoluteFilePath", [](const Loader& l) { return l.AbsoluteFilePath(); })
        .Method("Load", [](Loader& l, std::string url) { return l.Load(std::move(url)); })
        .Method(
            "WithStartAction",
            [](Loader& l, binding::LuaFunction fn) { return l.WithStartAction(Callback<>(std::move(fn))); })
        .Method("WithDownloadedAction",
                [](Loader& l, binding::LuaFunction fn) {
                    // The texture may be null, after a failed request for example, so the script
                    // has to test it before reading its size.
                    return l.WithDownloadedAction(Callback<engine::Texture*>(std::move(fn)));
                })
        .Method("WithDownloadStatusAction",
                [](Loader& l, binding::LuaFunction fn) {
                    return l.WithDownloadStatusAction(Callback<int>(std::move(fn)));
                })
        .Method("WithLoadedAction",
                [](Loader& l, binding::LuaFunction fn) {
                    // Null is possible here too: a failed request ends in this action and not in
                    // the error action.
                    return l.WithLoadedAction(Callback<engine::Texture*>(std::move(fn)));
                })
        .Method("WithErrorAction",
                [](Loader& l, binding::LuaFunction fn) {
                    // The argument type stays a reference, so the wrapper itself makes no copy of
                    // the message.
                    return l.WithErrorAction(Callback<const std::string&>(std::move(fn)));
                })
        .Method("SetCached", [](Loader& l, bool cached) { return l.SetCached(cached); })
        .Method("StartLoad", [](Loader& l) { l.StartLoad(); })
        .StaticFunction("Get", [] { return Loader::Get(); })
        .StaticFunction("CreateMD5", [](const std::string& text) { return Loader::CreateMD5(text); })
        .StaticFunction("DestroyTexture2D",
                        [](engine::Texture* texture) { Loader::DestroyTexture2D(texture); })
        .StaticFunction("ClearCache", [](const std::string& url) { Loader::ClearCache(url); })
        .StaticFunction("ClearAllLoadedSpriteCached", [] { Loader::ClearAllLoadedSpriteCached(); })
        .StaticFunction("ClearAllCachedFiles", [] { Loader::ClearAllCachedFiles(); });
}

}  // namespace QV::UIFramework
