// How scripts see the page manager: QV.NR.PageManager, which is also QV.QVFacade.PageMgr. A failing page
// operation raises PageError's text in the calling script.
#include "ui/page/PageManager.h"

#include <optional>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "engine/anim/Animator.h"
#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "frame/facade/FacadeManagerBinding.h"

namespace QV::NR {

// Publishes the page manager to scripts as one class built up in steps. The page-level operations
// are registered first, the function declared here then adds the child operations to the same
// binder, and the finished class is tied to its facade field last. Lambdas stand in where a script
// may leave out an argument or where the result has to take another form. Callbacks arrive by
// value and are moved on into the manager call.
void WrapPageChildOperations(binding::ClassBinder<PageManager>& manager);  // wrap_PageChildOperations.cpp

void WrapPageManager(binding::LuaEnv& env) {
    using M = PageManager;
    binding::ClassBinder<M> manager(env, "QV.NR.PageManager");
    // The chain runs on one named binder rather than a temporary, because the same object is
    // needed again after these registrations.
    manager.Method("LoadPage", &M::LoadPage)
        .Method("LoadPageSync", &M::LoadPageSync)
        .Method("GetLastPageId", &M::GetLastPageId)
        .Method("UnloadPage", &M::UnloadPage)
        .Method("Hide", &M::Hide)
        .Method("Show", &M::Show)
        .Method("ShowOnTop", &M::ShowOnTop)
        .Method("SetPageActive", &M::SetPageActive)
        .Method("GetPageActive", &M::GetPageActive)
        .Method("SetPageActiveByLayer", &M::SetPageActiveByLayer)
        .Method("GetPageActiveByLayer", &M::GetPageActiveByLayer)
        .Method("GetPageScript", &M::GetPageScript)
        .Method("GetPageComponent", &M::GetPageComponent)
        .Method("PlayEnterAnim", &M::PlayEnterAnim)
        .Method("PlayPageAnim",
                [](M& m, int pageId, const std::string& animName, M::AnimCallback overrideCallback,
                   std::optional<float> offestTime) {
                    // An omitted offestTime becomes 0. The callback is this lambda's own copy, so
                    // it can be moved instead of copied again.
                    m.PlayPageAnim(pageId, animName, std::move(overrideCallback), offestTime.value_or(0.0f));
                })
        .Method(
            "PlayChildAnim",
            [](M& m, int pageId, uint32_t childHash, const std::string& animName, std::optional<int> layer,
               M::AnimCallback overrideCallback, std::optional<float> offestTime) {
                // Both layer and offestTime fall back to 0 when empty. The layer comes before the
                // callback in the argument order, so it keeps its place even when it has no value.
                m.PlayChildAnim(pageId, childHash, animName, layer.value_or(0), std::move(overrideCallback),
                                offestTime.value_or(0.0f));
            })
        .Method("SetAnimCompleteListener", &M::SetAnimCompleteListener)
        .Method("LoadPageProxy",
                [](M& m, int id, const std::string& assetPath, M::Action loadedCallback) {
                    // The lambda returns nothing, so scripts get the outcome through
                    // loadedCallback and not as a result of the call.
                    m.LoadPageProxy(id, assetPath, std::move(loadedCallback));
                })
        .Property("GrayMat", [](M& m) { return m.GrayMat(); })
        .Method("GetUiCamera", &M::GetUiCamera)
        .Method("GetUiFixedCanvas", &M::GetUiFixedCanvas)
        .Method("SetCameraFlag", &M::SetCameraFlag)
        .Method("TryScreenshot", &M::TryScreenshot)
        .Method("TryScreenshotWithLuaCallback", &M::TryScreenshotWithLuaCallback)
        .Method("GetCurrentScreenshot", &M::GetCurrentScreenshot)
        .StaticFunction("GenAllChildNameMap", &M::GenAllChildNameMap)
        .StaticFunction("GenAllChildHashNameMap", &M::GenAllChildHashNameMap)
        .StaticFunction("GenAllChildLuaTable", [](const binding::LuaTable& table, engine::Node* root) {
            // Fills the table the script passes in, with the path as key and the node as value,
            // instead of returning a new one.
            for (const auto& [path, node] : M::GenAllChildNameMap(root)) table.Set(path, node);
        });
    // The binder goes by reference, so the child operations land in this same class and not in a
    // second one.
    WrapPageChildOperations(manager);
    BindFacadeField(env, manager, "PageMgr");
}

}  // namespace QV::NR
