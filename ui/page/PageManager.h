#pragma once
// The facade's page manager: opens pages from templates into the page root's layers, numbers them (the page
// id is the slot in pageList; closed slots are reused oldest first), closes, hides and shows them, plays
// their animations, loads proxies into them and holds the gray material. Main thread only.
//
// An operation on an id outside the table or on a closed page throws PageError, which the script binding
// raises in the calling script; the tolerant operations named in their comments never throw.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "frame/facade/ManagerBase.h"
#include "ui/page/PageScript.h"

namespace engine {
class Animator;
class Camera;
class Component;
class Node;
}  // namespace engine

namespace QV::NR {

class PageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PageManager : public SingleManager<PageManager> {
  public:
    static constexpr std::string_view kName = "PageManager";
    using Action = PageScript::Action;
    using AnimCallback = PageScript::AnimCallback;

    void Init() override;
    void Update() override;
    void Destroy() override;

    // Completes before returning when the template is already loaded. An empty path does nothing.
    void LoadPage(const std::string& path, int layerType, Action luaCallBack);
    // The loaded template (not the instance); none when it cannot be loaded.
    engine::Object* LoadPageSync(const std::string& path, int layerType);
    int GetLastPageId() const { return lastPageId; }
    void UnloadPage(int pageId, Action luaCallBack);
    void Hide(int pageId);
    void Show(int pageId);
    void ShowOnTop(int pageId);
    // Tolerant: bad ids do nothing, getters answer false.
    void SetPageActive(int id, bool isActive);
    bool GetPageActive(int id) const;
    void SetPageActiveByLayer(int id, bool isActive);
    bool GetPageActiveByLayer(int id) const;
    // None for a closed page; out-of-table ids throw.
    PageScript* GetPageScript(int id) const;
    // The page object's component of the type named as templates name it ("PageScript", "Canvas"); none
    // when it has none.
    engine::Component* GetPageComponent(int id, std::string_view component) const;
    void PlayEnterAnim(int pageId, Action luaCallBack);
    void PlayPageAnim(int pageId, const std::string& animName, AnimCallback overrideCallback = {},
                      float offestTime = 0.0f);
    void PlayChildAnim(int pageId, uint32_t childHash, const std::string& animName, int layer = 0,
                       AnimCallback overrideCallback = {}, float offestTime = 0.0f);
    void SetAnimCompleteListener(int pageId, uint32_t childHash, const std::string& animName,
                                 AnimCallback luaCallback);
    // Nothing for a closed page.
    void LoadPageProxy(int id, const std::string& assetPath, Action loadedCallback = {});

    // The shared gray material; none when it cannot be loaded (the next read tries again).
    engine::Object* GrayMat();
    engine::Camera* GetUiCamera() const;
    engine::Node* GetUiFixedCanvas() const;
    void SetCameraFlag(int flag);
    void TryScreenshot() {}
    void TryScreenshotWithLuaCallback(const Action& luaCallback) {
        if (luaCallback) luaCallback();
    }
    engine::Object* GetCurrentScreenshot() const { return nullptr; }

    // Every node below root (not root) by its dotted path of names; of two equal paths the later wins.
    static std::map<std::string, engine::Node*> GenAllChildNameMap(engine::Node* root);
    static std::map<uint32_t, engine::Node*> GenAllChildHashNameMap(engine::Node* root);

    // The page table, for inspection: none for a closed slot.
    size_t PageCount() const { return pageList.size(); }
    const std::deque<int>& UnusedIds() const { return unUsedId; }

    static constexpr std::string_view grayMatPath = "arts/ui/materials/im_ui_eclipse_gray.mat";

  private:
    struct Slot {
        bool open = false;
        engine::Ref<PageScript> page;
    };
    // The open page at the id; throws PageError for an id outside the table, a closed or a dead page.
    PageScript& PageAt(int id) const;
    // The live page at the id or null, never throwing.
    PageScript* FindPage(int id) const;
    int GetUnUsedPageId();
    // Places and numbers a new instance; throws PageError (leaving nothing) when it is no page.
    void Register(engine::Node* instance, const std::string& path, int layerType);

    std::vector<Slot> pageList;
    std::deque<int> unUsedId;
    int lastPageId = 0;
    engine::Ref<engine::Object> m_GrayMat;
    int grayMatLoads_ = 0;  // LoadSync calls that gave a material: Destroy releases each
    int serial_ = 0;
};

}  // namespace QV::NR
