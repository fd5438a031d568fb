// The page child operations of PageManager: (page id, child hash, arguments) on the engine's own components.
#include <algorithm>
#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>

#include "engine/anim/Animator.h"
#include "engine/content/Template.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/Text.h"
#include "frame/log/QVLog.h"
#include "frame/objects/Utils.h"
#include "frame/script/EngineExtension.h"
#include "ui/page/PageManager.h"
#include "ui/page/TextFilter.h"

namespace QV::NR {

namespace {

// Passed to SetColorText by the calls that change only the text. SetTextColor and the texture and
// sprite colour setters give -1 to GetColorInt instead, where it means opaque white.
constexpr int64_t kKeepColor = -1;

std::string ChildName(const engine::Node& child) {
    return "\"" + child.Name() + "\"";
}

// The child's component the operation needs; PageError without it.
template <typename T>
T& Need(const engine::Node& child, const char* operation, const char* component) {
    if (T* found = child.GetComponent<T>()) return *found;
    throw PageError(std::string("[PageManager] ") + operation + ": child " + ChildName(child) + " has no " +
                    component);
}

engine::RectTransform& NeedRect(const engine::Node& child, const char* operation) {
    if (engine::RectTransform* rect = engine::RectTransform::Of(&child)) return *rect;
    throw PageError(std::string("[PageManager] ") + operation + ": child " + ChildName(child) +
                    " has no rectangle transform");
}

}  // namespace

// Shows or hides a node in one of two ways. With setAlpha a canvas group, added when missing,
// makes it invisible and deaf to input while the node's own active flag is left alone, so a node
// switched off with SetActive does not come back through this path.
void PageManager::ApplyActivity(engine::Node& node, bool display, bool setAlpha) {
    if (!setAlpha) {
        node.SetActive(display);
        return;
    }
    auto* group = node.GetComponent<engine::CanvasGroup>();
    if (group == nullptr) group = node.AddComponent<engine::CanvasGroup>();
    group->alpha = display ? 1.0f : 0.0f;
    group->interactable = display;
    group->blocksRaycasts = display;
}

// Splits 0xRRGGBBAA into four channels between 0 and 1, red in the top byte. For example
// 0xFF8000FF gives 255, 128, 0 and 255, that is about (1.0, 0.502, 0.0, 1.0). An empty result
// tells the caller to leave the colour alone.
std::optional<glm::vec4> PageManager::GetColorInt(int64_t color) {
    // Every bit set reads as eight F digits.
    const uint64_t bits = color == -1 ? 0xFFFFFFFFu : static_cast<uint64_t>(color);
    // Tested on the signed value, so a negative number other than -1, or one above 32 bits such as
    // 0x1FFFFFFFF, is refused rather than cut down to its low bytes.
    if (color != -1 && (color < 0 || color > 0xFFFFFFFFll)) {
        QVLog::LogWarning("[PageManager] GetColorInt: " + std::to_string(color) +
                          " is no 0xRRGGBBAA colour; the colour is kept");
        return std::nullopt;
    }
    const auto channel = [&](int shift) { return static_cast<float>((bits >> shift) & 0xFFu) / 255.0f; };
    return glm::vec4(channel(24), channel(16), channel(8), channel(0));
}

// The strict lookup for operations that cannot do without the child: PageAt throws for an id out
// of range or a closed page, this one for an unknown hash, so callers use the reference without a
// check.
engine::Node& PageManager::ChildAt(int id, uint32_t childHash) const {
    const PageScript& page = PageAt(id);
    if (engine::Node* child = page.GetChild(childHash)) return *child;
    throw PageError("[PageManager] page " + std::to_string(id) + " has no child " +
                    std::to_string(childHash));
}

bool PageManager::IsChildExist(int id, uint32_t childHash) const {
    return PageAt(id).Exist(childHash);
}

// An unknown child gives null here, but a bad or closed page still throws through PageAt.
engine::Transform* PageManager::GetUiTransform(int id, uint32_t childHash) const {
    engine::Node* child = PageAt(id).GetChild(childHash);
    return child != nullptr ? &child->GetTransform() : nullptr;
}

engine::Component* PageManager::GetComponent(int id, uint32_t childHash, std::string_view component) const {
    return UIFramework::Binding::EngineExtension::ComponentOfTypeName(ChildAt(id, childHash), component);
}

void PageManager::DestroyChild(int id, uint32_t childHash) {
    engine::Destroy(&ChildAt(id, childHash));
}

// Copies one child and hangs the copy under another child of the same page. A missing source
// throws; an unknown parentHash is allowed and simply skips the reparenting.
engine::Node* PageManager::AddGameObject(int id, uint32_t childHash, uint32_t parentHash) {
    engine::Node& child = ChildAt(id, childHash);
    engine::Node* parent = PageAt(id).GetChild(parentHash);
    engine::Node* copy = engine::Instantiate(child, nullptr, true);
    if (copy == nullptr) return nullptr;
    if (parent != nullptr) copy->SetParent(parent, true);
    // Done after SetParent, so that the copy ends with a local scale of 1 whatever the reparenting
    // made of it.
    copy->GetTransform().SetLocalScale(glm::vec3(1.0f));
    return copy;
}

glm::vec3 PageManager::WorldToLocal(int id, uint32_t childHash, float x, float y, float z) const {
    const glm::vec4 local = ChildAt(id, childHash).GetTransform().WorldToLocal() * glm::vec4(x, y, z, 0.0f);
    return glm::vec3(local);
}

void PageManager::ForceRebuildLayout(int id, uint32_t childHash) {
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(
        &NeedRect(ChildAt(id, childHash), "ForceRebuildLayout"));
}

void PageManager::SetSizeDelta(int id, uint32_t childHash, float x, float y) {
    NeedRect(ChildAt(id, childHash), "SetSizeDelta").SetSizeDelta({x, y});
}

// Reads the current size back so that only the width changes; SetSizeDeltaY does the same for the
// height.
void PageManager::SetSizeDeltaX(int id, uint32_t childHash, float x) {
    engine::RectTransform& rect = NeedRect(ChildAt(id, childHash), "SetSizeDeltaX");
    rect.SetSizeDelta({x, rect.SizeDelta().y});
}

void PageManager::SetSizeDeltaY(int id, uint32_t childHash, float y) {
    engine::RectTransform& rect = NeedRect(ChildAt(id, childHash), "SetSizeDeltaY");
    rect.SetSizeDelta({rect.SizeDelta().x, y});
}

// The z scale is set to 1 on each call, so a depth scale set elsewhere is lost.
void PageManager::SetScale(int id, uint32_t childHash, float x, float y) {
    ChildAt(id, childHash).GetTransform().SetLocalScale({x, y, 1.0f});
}

// Writes the text and, if given, the colour to each text component the child has: label, rich text
// and input field are handled independently. A child with none of them is left as it is, without
// an error. A colour that GetColorInt refuses still lets the text through.
void PageManager::SetColorText(int id, uint32_t childHash, int64_t color, const std::string& content) {
    engine::Node& child = ChildAt(id, childHash);
    auto* label = child.GetComponent<engine::Text>();
    auto* rich = child.GetComponent<engine::RichText>();
    auto* field = child.GetComponent<engine::RichInputField>();
    std::string text = content;
    // The filters form a chain: each gets the output of the one before, so their order on the
    // child matters.
    for (TextFilter* filter : child.GetComponents<TextFilter>()) text = filter->Filter(text);
    const std::optional<glm::vec4> rgba = color == kKeepColor ? std::nullopt : GetColorInt(color);
    if (label != nullptr) {
        label->SetText(text);
        if (rgba) label->SetColor(*rgba);
    }
    if (rich != nullptr) {
        rich->SetText(text);
        if (rgba) rich->SetColor(*rgba);
    }
    if (field != nullptr) {
        field->SetText(text);
        if (rgba) field->SetCaretColor(*rgba);
    }
}

void PageManager::SetTextContent(int id, uint32_t childHash, const std::string& content) {
    SetColorText(id, childHash, kKeepColor, content);
}

void PageManager::SetMins(int id, uint32_t childHash, float sec) {
    SetColorText(id, childHash, kKeepColor, Utils::GetMinsTimeStrWithoutDay(sec));
}

// The child is looked up first, so an unknown one throws even when the colour is refused. On an
// input field the colour goes to the caret, not to the text.
void PageManager::SetTextColor(int id, uint32_t childHash, int64_t color) {
    engine::Node& child = ChildAt(id, childHash);
    const std::optional<glm::vec4> rgba = GetColorInt(color);
    if (!rgba) return;
    if (auto* label = child.GetComponent<engine::Text>()) label->SetColor(*rgba);
    if (auto* rich = child.GetComponent<engine::RichText>()) rich->SetColor(*rgba);
    if (auto* field = child.GetComponent<engine::RichInputField>()) field->SetCaretColor(*rgba);
}

// The label wins over the rich text when both exist, and input fields are left to
// GetInputFieldText. An empty string stands both for an empty text and for a child without either
// component.
std::string PageManager::GetText(int id, uint32_t childHash) const {
    const engine::Node& child = ChildAt(id, childHash);
    if (const auto* label = child.GetComponent<engine::Text>()) return label->GetText();
    if (const auto* rich = child.GetComponent<engine::RichText>()) return rich->GetText();
    return "";
}

std::string PageManager::GetInputFieldText(int id, uint32_t childHash) const {
    const engine::Node& child = ChildAt(id, childHash);
    if (const auto* rich = child.GetComponent<engine::RichInputField>()) return rich->GetText();
    if (const auto* plain = child.GetComponent<engine::InputField>()) return plain->GetText();
    return "";
}

// Writes the content as given, without the TextFilter pass of SetColorText. A rich input field
// takes precedence; a plain one is written only in its absence.
void PageManager::SetInputFieldText(int id, uint32_t childHash, const std::string& content) {
    engine::Node& child = ChildAt(id, childHash);
    if (auto* rich = child.GetComponent<engine::RichInputField>())
        rich->SetText(content);
    else if (auto* plain = child.GetComponent<engine::InputField>())
        plain->SetText(content);
}

void PageManager::SetOnTextInputChanged(int id, uint32_t childHash, TextChanged action) {
    Need<engine::RichInputField>(ChildAt(id, childHash), "SetOnTextInputChanged", "package input field")
        .onValueChanged.AddListener(std::move(action));
}

// A child without a button is ignored here, whereas RemoveAllOnclickListener throws for it.
void PageManager::SetButtonInteractable(int id, uint32_t childHash, bool canClick) {
    if (auto* button = ChildAt(id, childHash).GetComponent<engine::Button>()) button->interactable = canClick;
}

void PageManager::RemoveAllOnclickListener(int id, uint32_t childHash) {
    Need<engine::Button>(ChildAt(id, childHash), "RemoveAllOnclickListener", "button")
        .onClick.RemoveAllListeners();
}

// Only the first match counts, in the order button, toggle, rich input field: a child with both a
// button and a toggle has just the button changed.
void PageManager::SetInteractable(int id, uint32_t childHash, bool interactable) {
    engine::Node& child = ChildAt(id, childHash);
    if (auto* button = child.GetComponent<engine::Button>())
        button->interactable = interactable;
    else if (auto* toggle = child.GetComponent<engine::Toggle>())
        toggle->interactable = interactable;
    else if (auto* field = child.GetComponent<engine::RichInputField>())
        field->interactable = interactable;
}

// A child without a toggle is tolerated and the action is dropped, while SetToggleIsOn and
// GetToggleIsOn throw in that case.
void PageManager::SetToggleValueChangedListener(int id, uint32_t childHash, ToggleChanged action) {
    if (auto* toggle = ChildAt(id, childHash).GetComponent<engine::Toggle>())
        toggle->onValueChanged.AddListener(std::move(action));
}

// Returns the requested value, not the toggle's state read back after the call; GetToggleIsOn
// reads the state.
bool PageManager::SetToggleIsOn(int id, uint32_t childHash, bool isOn) {
    Need<engine::Toggle>(ChildAt(id, childHash), "SetToggleIsOn", "toggle").SetIsOn(isOn);
    return isOn;
}

bool PageManager::GetToggleIsOn(int id, uint32_t childHash) const {
    return Need<engine::Toggle>(ChildAt(id, childHash), "GetToggleIsOn", "toggle").isOn;
}

void PageManager::SetAllToggleOff(int id, uint32_t childHash) {
    Need<engine::ToggleGroup>(ChildAt(id, childHash), "SetAllToggleOff", "toggle group").SetAllTogglesOff();
}

void PageManager::SetToggleAllowSwitchOff(int id, uint32_t childHash, bool isAllow) {
    Need<engine::ToggleGroup>(ChildAt(id, childHash), "SetToggleAllowSwitchOff", "toggle group")
        .allowSwitchOff = isAllow;
}

void PageManager::SetSliderMaxValue(int id, uint32_t childHash, float value) {
    auto& slider = Need<engine::Slider>(ChildAt(id, childHash), "SetSliderMaxValue", "slider");
    slider.maxValue = value;
    // The value follows into the new range, as the engine's slider does.
    slider.SetValue(slider.value);
}

void PageManager::SetSliderValueChangedAction(int id, uint32_t childHash, SliderChanged action) {
    Need<engine::Slider>(ChildAt(id, childHash), "SetSliderValueChangedAction", "slider")
        .onValueChanged.AddListener(std::move(action));
}

// Removes the slider's listeners whoever added them, not just those from
// SetSliderValueChangedAction.
void PageManager::ClearSliderValueChangedActions(int id, uint32_t childHash) {
    Need<engine::Slider>(ChildAt(id, childHash), "ClearSliderValueChangedActions", "slider")
        .onValueChanged.RemoveAllListeners();
}

void PageManager::SetTexture(int id, uint32_t childHash, engine::Texture* texture) {
    Need<engine::RawImage>(ChildAt(id, childHash), "SetTexture", "raw image").SetTexture(texture);
}

void PageManager::SetRawImageTexture(int id, uint32_t childHash, engine::Texture* tex) {
    Need<engine::RawImage>(ChildAt(id, childHash), "SetRawImageTexture", "raw image").SetTexture(tex);
}

void PageManager::SetTextureColor(int id, uint32_t childHash, int64_t color) {
    auto& raw = Need<engine::RawImage>(ChildAt(id, childHash), "SetTextureColor", "raw image");
    if (const std::optional<glm::vec4> rgba = GetColorInt(color)) raw.SetColor(*rgba);
}

// The sprite goes in first because the native size is taken from the sprite the image holds.
void PageManager::SetSpriteAdjustSize(int id, uint32_t childHash, engine::Sprite* sprite) {
    auto& image = Need<engine::Image>(ChildAt(id, childHash), "SetSpriteAdjustSize", "image");
    image.SetSprite(sprite);
    image.SetNativeSize();
}

void PageManager::SetSpriteColor(int id, uint32_t childHash, int64_t color) {
    auto& image = Need<engine::Image>(ChildAt(id, childHash), "SetSpriteColor", "image");
    if (const std::optional<glm::vec4> rgba = GetColorInt(color)) image.SetColor(*rgba);
}

void PageManager::SetFillAmount(int id, uint32_t childHash, float value) {
    Need<engine::Image>(ChildAt(id, childHash), "SetFillAmount", "image").SetFillAmount(value);
}

// Swaps the material of the enabled images found from the child; disabled ones are skipped and
// keep what they had. Turning gray off writes null, so an image gets the default and not a
// material it may have had before.
void PageManager::SetImagesGray(int id, uint32_t childHash, bool isGray) {
    engine::Node& child = ChildAt(id, childHash);
    // None when the gray material cannot be loaded: the images then get the default.
    engine::Material* gray = isGray ? dynamic_cast<engine::Material*>(GrayMat()) : nullptr;
    for (engine::Image* image : child.GetComponentsInChildren<engine::Image>(false)) {
        if (!image->IsActiveAndEnabled()) continue;
        image->SetMaterial(gray);
    }
}

// Images go through SetImagesGray, while rich texts keep their font material and get its _Gray
// value set to 1 or 0. A text without a font material is skipped.
void PageManager::SetTransformGray(int id, uint32_t childHash, bool isGray) {
    SetImagesGray(id, childHash, isGray);
    for (engine::RichText* text : ChildAt(id, childHash).GetComponentsInChildren<engine::RichText>(false)) {
        if (!text->IsActiveAndEnabled()) continue;
        if (engine::Material* own = text->FontMaterial()) own->SetFloat("_Gray", isGray ? 1.0f : 0.0f);
    }
}

// The flag is passed on unchanged: true activates the child and false deactivates it.
void PageManager::SetActive(int id, uint32_t childHash, bool hide) {
    ChildAt(id, childHash).SetActive(hide);
}

void PageManager::SetActivity(int id, uint32_t childHash, bool display, bool setAlpha) {
    ApplyActivity(ChildAt(id, childHash), display, setAlpha);
}

// Applies to the direct children only; the child itself and deeper nodes are not written to.
void PageManager::SetChildrenActivity(int id, uint32_t childHash, bool display, bool setAlpha) {
    engine::Node& child = ChildAt(id, childHash);
    // A copy: activation moments may change the children.
    const std::vector<engine::Node*> children(child.Children().begin(), child.Children().end());
    for (engine::Node* node : children)
        if (node != nullptr) ApplyActivity(*node, display, setAlpha);
}

// Changes the opacity alone: a group faded to 0 keeps its input flags, and a missing group throws
// rather than being added as in ApplyActivity.
void PageManager::SetCanvasGroupAlpha(int id, uint32_t childHash, float alpha) {
    Need<engine::CanvasGroup>(ChildAt(id, childHash), "SetCanvasGroupAlpha", "canvas group").alpha = alpha;
}

void PageManager::PlayParticale(int id, uint32_t childHash) {
    engine::Node& child = ChildAt(id, childHash);
    // An inactive child is just activated: Play is not called and no particle system is looked
    // for, so the PageError for a missing one arises only on a child that is already active.
    if (!child.ActiveSelf()) {
        child.SetActive(true);
        return;
    }
    Need<engine::ParticleSystem>(child, "PlayParticale", "particle system").Play(true);
}

}  // namespace QV::NR
