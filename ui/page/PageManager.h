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
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "frame/facade/ManagerBase.h"
#include "ui/page/PageScript.h"

namespace engine {
class Animator;
class Camera;
class Component;
class Material;
class Node;
class Sprite;
class Texture;
class Transform;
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

    // The child operations: (page id, child hash, arguments). A bad or closed id, an unknown or destroyed
    // child (after GetChild's log) and a missing component throw PageError and change nothing; the ones
    // marked tolerant do nothing (or answer as stated) without the component. Defined in
    // PageChildOperations.cpp.
    using TextChanged = std::function<void(const std::string&)>;
    using ToggleChanged = std::function<void(bool)>;
    using SliderChanged = std::function<void(float)>;

    // 0xRRGGBBAA as a colour; -1 (every bit set) is opaque white. A value outside 0..0xFFFFFFFF otherwise
    // logs a warning and gives none: the callers keep the colour they had.
    static std::optional<glm::vec4> GetColorInt(int64_t color);
    // SetActivity's step on any node: with setAlpha its canvas group (added when missing) shows or hides it
    // and the active flag is left; without, the active flag is display.
    static void ApplyActivity(engine::Node& node, bool display, bool setAlpha);

    // No log: present and alive.
    bool IsChildExist(int id, uint32_t childHash) const;
    // None for an unknown child, after GetChild's log.
    engine::Transform* GetUiTransform(int id, uint32_t childHash) const;
    // The child's component of the type named as templates name it; none without one (tolerant).
    engine::Component* GetComponent(int id, uint32_t childHash, std::string_view component) const;
    // Typed, for callers that know the component's class (the widgets' operations): the child's component of
    // type T or none. A bad id or an unknown child throws PageError as the family does.
    template <typename T>
    T* GetComponent(int id, uint32_t childHash) const {
        return ChildAt(id, childHash).template GetComponent<T>();
    }
    // The live child's object; throws PageError as above.
    engine::Node& GetChildObject(int id, uint32_t childHash) const { return ChildAt(id, childHash); }
    // The open page when it is alive, else none; never throws.
    PageScript* FindOpenPage(int id) const { return FindPage(id); }
    // The child's object goes at the end of the frame; its table entry stays and then reads as destroyed.
    void DestroyChild(int id, uint32_t childHash);
    // A copy of the child's object under the child named by parentHash (world position kept), local scale 1;
    // without such a parent, at the top of the scene. Not entered in the child table.
    engine::Node* AddGameObject(int id, uint32_t childHash, uint32_t parentHash);
    // The child's world-to-local matrix times (x, y, z, 0): a direction, the translation is not applied.
    glm::vec3 WorldToLocal(int id, uint32_t childHash, float x, float y, float z) const;
    // These four need a rectangle transform.
    void ForceRebuildLayout(int id, uint32_t childHash);
    void SetSizeDelta(int id, uint32_t childHash, float x, float y);
    void SetSizeDeltaX(int id, uint32_t childHash, float x);
    void SetSizeDeltaY(int id, uint32_t childHash, float y);
    void SetScale(int id, uint32_t childHash, float x, float y);

    // Texts (tolerant): every text filter of the child runs on content in component order, then the plain
    // label, the package text and the package input field take it; unless color is -1 the labels take the
    // colour and the input field its caret colour.
    void SetColorText(int id, uint32_t childHash, int64_t color, const std::string& content);
    void SetTextContent(int id, uint32_t childHash, const std::string& content);
    // The text "mm:ss" of sec.
    void SetMins(int id, uint32_t childHash, float sec);
    // Tolerant; no -1 rule: the labels' colours and the package input field's caret colour.
    void SetTextColor(int id, uint32_t childHash, int64_t color);
    // The plain label's text, else the package text's, else "".
    std::string GetText(int id, uint32_t childHash) const;
    // The package input field's text, else the plain one's, else "".
    std::string GetInputFieldText(int id, uint32_t childHash) const;
    // The package input field, else the plain one, else nothing; no filter runs.
    void SetInputFieldText(int id, uint32_t childHash, const std::string& content);
    void SetOnTextInputChanged(int id, uint32_t childHash, TextChanged action);

    void SetButtonInteractable(int id, uint32_t childHash, bool canClick);  // tolerant
    // The listeners scripts added; the template's stay.
    void RemoveAllOnclickListener(int id, uint32_t childHash);
    // Tolerant: the first of button, toggle, package input field.
    void SetInteractable(int id, uint32_t childHash, bool interactable);
    void SetToggleValueChangedListener(int id, uint32_t childHash, ToggleChanged action);  // tolerant
    bool SetToggleIsOn(int id, uint32_t childHash, bool isOn);
    bool GetToggleIsOn(int id, uint32_t childHash) const;
    void SetAllToggleOff(int id, uint32_t childHash);
    void SetToggleAllowSwitchOff(int id, uint32_t childHash, bool isAllow);
    void SetSliderMaxValue(int id, uint32_t childHash, float value);
    void SetSliderValueChangedAction(int id, uint32_t childHash, SliderChanged action);
    void ClearSliderValueChangedActions(int id, uint32_t childHash);

    void SetTexture(int id, uint32_t childHash, engine::Texture* texture);
    void SetRawImageTexture(int id, uint32_t childHash, engine::Texture* tex);
    void SetTextureColor(int id, uint32_t childHash, int64_t color);
    void SetSpriteAdjustSize(int id, uint32_t childHash, engine::Sprite* sprite);
    void SetSpriteColor(int id, uint32_t childHash, int64_t color);
    // Clamped to 0..1.
    void SetFillAmount(int id, uint32_t childHash, float value);
    // Tolerant: every active image at and below the child gets GrayMat (or the default back).
    void SetImagesGray(int id, uint32_t childHash, bool isGray);
    // SetImagesGray, and "_Gray" 1 or 0 on the own font material of every active package text below.
    void SetTransformGray(int id, uint32_t childHash, bool isGray);

    // The child's own active flag becomes hide (true makes it active).
    void SetActive(int id, uint32_t childHash, bool hide);
    // Tolerant. With setAlpha the canvas group (added when missing) shows or hides the child and the active
    // flag is left; without, the active flag is display.
    void SetActivity(int id, uint32_t childHash, bool display, bool setAlpha);
    void SetChildrenActivity(int id, uint32_t childHash, bool display, bool setAlpha);
    void SetCanvasGroupAlpha(int id, uint32_t childHash, float alpha);
    // An inactive child is only activated; an active one plays its particle system with its children.
    void PlayParticale(int id, uint32_t childHash);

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
    // The live child; throws PageError (after GetChild's log) when there is none.
    engine::Node& ChildAt(int id, uint32_t childHash) const;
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
