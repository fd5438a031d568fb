#pragma once
// The component on the root of every page template: the page's id and path, its child table (child path
// hash -> child), the enter animation and the enter and exit actions, the animation-complete callbacks and
// their waits, the page proxies loaded into it, the sorting-order offset of its canvases and renderers, and
// the clean-up when the page object goes. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Animator;
class Canvas;
class Node;
class Renderer;
}  // namespace engine

namespace QV::NR {

class PageProxy;
class PageProxyLoadHandle;

class PageScript : public engine::Component {
  public:
    using Action = std::function<void()>;
    using AnimCallback = std::function<void(engine::Animator*)>;

    struct AnimAction {
        AnimCallback Callback;
    };
    struct TargetCanvas {
        engine::Ref<engine::Canvas> canvas;
        int originalOrder = 0;
    };
    struct TargetRenderers {
        engine::Ref<engine::Renderer> renderer;
        int originalOrder = 0;
    };

    int Id() const { return id; }
    engine::Animator* anim() const { return anim_.Get(); }

    int id = 0;
    std::string path;
    std::string enter;  // "" : no enter animation
    float enterAnimDuration = 0.0f;
    Action enterAct, exitAct;
    std::unordered_map<std::string, AnimAction> animActs;
    // Parallel: children[i] is the child whose hash is childrenKey[i]; the template links the children.
    std::vector<uint32_t> childrenKey;
    std::vector<engine::Ref<engine::Node>> children;
    std::vector<std::string> proxyPaths;
    std::unordered_map<uint32_t, engine::Ref<PageProxy>> proxyMap;
    engine::Ref<engine::Canvas> canvas1;
    int runtimeOrder = 0;
    std::vector<TargetCanvas> targetCanvas;
    std::vector<TargetRenderers> targetRenderers;

    void Init(int pageId);
    void PlayEnter();
    // Runs the exit action, stops the waits, destroys the page object and unloads its proxies' templates.
    void PlayExit();
    void SetEnterEvent(Action even) { enterAct = std::move(even); }
    void SetExitEvent(Action even) { exitAct = std::move(even); }

    void PlayAnim(const std::string& animName, engine::Animator* animator, int layer,
                  AnimCallback overrideCallback, float offestTime = 0.0f);
    void SetAnimCompleteListener(const std::string& animName, engine::Animator* animator,
                                 AnimCallback luaCallback);

    // None, with the error logged, for an absent or destroyed child.
    engine::Node* GetChild(uint32_t hashcode) const;
    bool Exist(uint32_t hashcode) const;
    void RemoveChild(uint32_t hashcode);
    void AddChild(uint32_t hashcode, engine::Node* trans);
    // Throws std::out_of_range for a negative index.
    bool EqualKey(int index, uint32_t hashCode) const;

    void LoadPageProxy(const std::string& assetPath, Action loadedCallback = {});

    void GetSortingTargets(bool clear = false);
    void RefreshSortingOrder(bool clear = false);
    void ApplySortingOrder();
    void AddSortingTarget(engine::Node* go);

    // The destroy-time clean-up; the engine runs it when the page object goes, scripts may run it too.
    void OnDestroy() override;

  private:
    friend class PageProxyLoadHandle;
    void ProxyLoaded(const std::shared_ptr<PageProxyLoadHandle>& handle, const std::string& parentRootPath);
    void ProxyInstantiated(const std::string& assetPath, PageProxy* proxy, PageProxy* target);
    void RefreshTargets();
    int FindChild(uint32_t hashcode) const;

    engine::Ref<engine::Animator> anim_;
    bool exited_ = false;  // PlayExit ran: the object goes at the end of the frame
    // Scratch of the sorting passes, empty between calls; their capacity stays, so the passes allocate only
    // while the page grows. The "maps" are sorted copies searched by halving.
    std::vector<engine::Canvas*> curCanvases;
    std::vector<const engine::Canvas*> curCanvasesMap;
    std::vector<engine::Renderer*> curRenders;
    std::vector<const engine::Renderer*> curRendersMap;
    std::vector<std::pair<const void*, size_t>> targetIndex_;  // target -> its place in its list, sorted
    // The last walk below the page, kept while the world's tree version reads the same: no node or
    // component came, went or moved since, so a new walk would find the same objects in the same order.
    std::vector<engine::Canvas*> walkedCanvases_;
    std::vector<engine::Renderer*> walkedRenders_;
    uint64_t walkedVersion_ = 0;
    bool walked_ = false;
    bool targetsInWalkOrder_ = false;  // the last refresh found every target at its place in the walk
    bool shiftedEveryTarget_ = false;  // the last AddSortingTarget(page) gave every target its order
};

QV_DESCRIBE(PageScript::TargetCanvas, canvas, originalOrder)
QV_DESCRIBE(PageScript::TargetRenderers, renderer, originalOrder)
QV_DESCRIBE(PageScript, enter, enterAnimDuration, childrenKey, children, runtimeOrder)

// A sub-template loaded into a page later, or a placeholder marking where one goes (parentRootPath).
class PageProxy : public engine::Component {
  public:
    std::string parentRootPath;
    std::vector<uint32_t> childrenKey;
    std::vector<engine::Ref<engine::Node>> children;
};

QV_DESCRIBE(PageProxy, parentRootPath, childrenKey, children)

// One proxy load: asks the asset loader for the template, then hands it to the page's steps.
class PageProxyLoadHandle : public std::enable_shared_from_this<PageProxyLoadHandle> {
  public:
    // parentRootPath: of the PageProxy on the template's root; null when the root has none.
    using LoadedProcess =
        std::function<void(const std::shared_ptr<PageProxyLoadHandle>&, const std::string* parentRootPath)>;
    using ProxyInstantiated = std::function<void(const std::string&, PageProxy*, PageProxy*)>;

    PageProxyLoadHandle(std::string assetPath, PageScript::Action loadedCallback, LoadedProcess loadedProcess,
                        ProxyInstantiated proxyInstantiated);

    std::string assetPath;
    PageScript::Action loadedCallback;
    LoadedProcess loadedProcess;
    ProxyInstantiated proxyInstantiated;
    engine::Ref<engine::Object> loadGo;

    // Asks the asset loader for the template; the steps run when it arrives.
    void Start();
    void Instantiate(PageProxy* targetProxy, engine::Node* parent);
};

}  // namespace QV::NR
