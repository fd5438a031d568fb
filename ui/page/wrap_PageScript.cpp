// How scripts see a page: QV.NR.PageScript (its data and operations) and QV.NR.PageProxy. Script functions
// handed in are held by the page and released with it.
#include "ui/page/PageScript.h"

#include <optional>

#include "binding/ClassBinder.h"
#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/render/Rendering.h"

namespace QV::NR {

// Makes a page and its proxies visible to scripts as two classes. Plain fields are bound by member
// pointer, the proxy collections through getters, and operations either directly or through
// lambdas that fill in omitted arguments. Callbacks are received by value and moved into the page
// call. The page class carries both data and behaviour, whereas the proxy class exposes data
// alone.
void WrapPageScript(binding::LuaEnv& env) {
    using P = PageScript;
    // The getters for proxyPaths and proxyMap return by value, so scripts receive a copy and
    // changing it leaves the page's own collections as they were. The two sorting calls treat a
    // missing clear flag as false and return nothing. The count methods convert container sizes to
    // int, which lets a script ask for a number without fetching the whole list.
    binding::ClassBinder<P>(env, "QV.NR.PageScript")
        .Property("Id", &P::Id)
        .Property("anim", &P::anim)
        .Property("path", &P::path)
        .Property("enter", &P::enter)
        .Property("enterAnimDuration", &P::enterAnimDuration)
        .Property("childrenKey", &P::childrenKey)
        .Property("children", &P::children)
        .Property("canvas1", &P::canvas1)
        .Property("runtimeOrder", &P::runtimeOrder)
        .Property("targetCanvas", &P::targetCanvas)
        .Property("targetRenderers", &P::targetRenderers)
        .Property("proxyPaths", [](const P& p) { return p.proxyPaths; })
        .Property("proxyMap", [](const P& p) { return p.proxyMap; })
        .Method("Init", &P::Init)
        .Method("PlayEnter", &P::PlayEnter)
        .Method("PlayExit", &P::PlayExit)
        .Method("SetEnterEvent", &P::SetEnterEvent)
        .Method("SetExitEvent", &P::SetExitEvent)
        .Method("PlayAnim",
                [](P& p, const std::string& animName, engine::Animator* animator, int layer,
                   P::AnimCallback overrideCallback, std::optional<float> offestTime) {
                    // The animator and the layer must be given here; offestTime alone may be left
                    // out and then counts as 0.
                    p.PlayAnim(animName, animator, layer, std::move(overrideCallback),
                               offestTime.value_or(0.0f));
                })
        .Method("SetAnimCompleteListener", &P::SetAnimCompleteListener)
        .Method("GetChild", &P::GetChild)
        .Method("Exist", &P::Exist)
        .Method("RemoveChild", &P::RemoveChild)
        .Method("AddChild", &P::AddChild)
        .Method("EqualKey", &P::EqualKey)
        .Method("LoadPageProxy",
                [](P& p, const std::string& assetPath, P::Action loadedCallback) {
                    // The callback is moved because this lambda has no further use for it.
                    p.LoadPageProxy(assetPath, std::move(loadedCallback));
                })
        .Method("GetSortingTargets",
                [](P& p, std::optional<bool> clear) { p.GetSortingTargets(clear.value_or(false)); })
        .Method("RefreshSortingOrder",
                [](P& p, std::optional<bool> clear) { p.RefreshSortingOrder(clear.value_or(false)); })
        .Method("ApplySortingOrder", &P::ApplySortingOrder)
        .Method("AddSortingTarget", &P::AddSortingTarget)
        .Method("OnDestroy", &P::OnDestroy)
        .Method("TargetCanvasCount", [](const P& p) { return static_cast<int>(p.targetCanvas.size()); })
        .Method("TargetRendererCount", [](const P& p) { return static_cast<int>(p.targetRenderers.size()); });
    // The proxy has no methods here: scripts read the root path it hangs under and its child keys
    // and nodes.
    binding::ClassBinder<PageProxy>(env, "QV.NR.PageProxy")
        .Property("parentRootPath", &PageProxy::parentRootPath)
        .Property("childrenKey", &PageProxy::childrenKey)
        .Property("children", &PageProxy::children);
}

}  // namespace QV::NR
