/*
 * Small operations on a node's components: web views, sprites, greying, click handlers, text,
 * layout, animation and timelines. They fail in two ways. Those that go through Need or NeedObject
 * throw std::invalid_argument with the operation's name when the node or component is missing,
 * while those that go through Find do nothing or return null, so moving a helper from one to the
 * other changes what its callers must handle. The web host list and the grid finder outlive the
 * calls and are replaced through their setters.
 */
#include "widgets/utils/ComponentUtils.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "assets/preload/ResourcePrealoder.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Tween.h"
#include "engine/content/ComponentRegistry.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/render/ColorHSV.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/render/TextureAsset.h"
#include "engine/timeline/TimelineDirector.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasParts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Selectables.h"
#include "engine/ui/WebView.h"
#include "frame/facade/QVFacade.h"
#include "frame/log/QVLog.h"
#include "frame/script/EngineExtension.h"
#include "ui/page/PageManager.h"
#include "ui/page/PageRoot.h"
#include "widgets/aid/ColorGradientSwitchAid.h"
#include "widgets/aid/ColorSwitchAid.h"
#include "widgets/aid/TextMaterialSwitchAid.h"
#include "widgets/input/ClickButtonExtension.h"
#include "widgets/input/CustomButton.h"
#include "widgets/input/detail/ScreenRect.h"
#include "widgets/support/TimeLineUtil.h"
#include "widgets/support/TransformFinder.h"

namespace QV::NR {

namespace {

// An empty list places no limit on the host. Entries must be in lower case, which SetWebViewHosts
// sees to, because the host is lowered before the comparison.
std::vector<std::string>& WebHosts() {
    static std::vector<std::string> hosts;
    return hosts;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, and a plain char may be negative for bytes
    // above 127, so each byte goes through unsigned char first.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Addresses come from server data: only https, and only listed hosts when a list is set. The refusal names
// the scheme or the host, never the path or query.
bool WebAddressAllowed(std::string_view url) {
    const size_t colon = url.find(':');
    // A colon that follows a slash, question mark or hash belongs to the path or query: "a/b:c"
    // has no scheme, and neither has ":c".
    const bool hasScheme = colon != std::string_view::npos && colon > 0 &&
                           url.substr(0, colon).find_first_of("/?#") == std::string_view::npos;
    const std::string scheme = hasScheme ? Lower(url.substr(0, colon)) : std::string();
    // The scheme is tested first because colon may be npos when there is none; the substr is
    // reached only after a real "https:" was found.
    if (scheme != "https" || url.substr(colon + 1, 2) != "//") {
        QVLog::LogError("ComponentUtils.ShowWeb: refused an address of scheme \"" + scheme +
                        ":\"; only https addresses open");
        return false;
    }
    // The slashes were matched above, so colon + 3 is at most the length of the text and substr
    // cannot throw.
    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    const std::string host = Lower(authority.substr(0, authority.find(':')));
    const std::vector<std::string>& hosts = WebHosts();
    // An empty host is refused even when no list is set. The comparison is of whole names, so an
    // entry for a domain does not admit its subdomains.
    if (host.empty() || (!hosts.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end())) {
        QVLog::LogError("ComponentUtils.ShowWeb: refused the host \"" + host +
                        "\", which ui.webViewHosts does not list");
        return false;
    }
    return true;
}

// Shared by every view ShowWeb opens: a view shows once its page has loaded.
void EnableFinishedView(engine::WebView& view, int /*statusCode*/, const std::string& /*url*/) {
    // ShowWeb leaves the view disabled, and this switches it on. The view may have been closed or
    // replaced while its page was loading, hence the test.
    if (!view.IsDestroyed()) view.SetEnabled(true);
}

// Empty until SetGridInfoFinder supplies a function; GetGridInfoInChildren gives null until then.
ComponentUtils::GridInfoFinder& GridFinder() {
    static ComponentUtils::GridInfoFinder finder;
    return finder;
}

// A destroyed object counts as missing, just like null. The result is a reference, so callers can
// go on without a test of their own.
engine::Node& NeedObject(engine::Node* go, const char* operation) {
    if (go == nullptr || go->IsDestroyed())
        throw std::invalid_argument(std::string("ComponentUtils.") + operation + ": the object is missing");
    return *go;
}

// The component the operation names; a missing-reference error without it.
template <typename T>
T& Need(engine::Node* go, const char* operation, const char* component) {
    engine::Node& node = NeedObject(go, operation);
    if (T* found = node.GetComponent<T>()) return *found;
    throw std::invalid_argument(std::string("ComponentUtils.") + operation + ": " + node.Name() + " has no " +
                                component);
}

// Tolerant reads: none for a missing object too.
template <typename T>
T* Find(engine::Node* go) {
    return go != nullptr && !go->IsDestroyed() ? go->GetComponent<T>() : nullptr;
}

// A missing extension is logged and gives null, so callers return quietly after it.
ClickButtonExtension* FindExtension(engine::Node* target) {
    if (auto* extension = Find<ClickButtonExtension>(target)) return extension;
    QVLog::LogError("GameObject :" + (target != nullptr ? target->Name() : std::string()) +
                    ",没找到ClickButtonExtension");
    return nullptr;
}

// Null means more than "not grey": it also comes back when there is no page manager or its grey
// material is not an engine::Material.
engine::Material* PageGrayMaterial(bool gray) {
    if (!gray) return nullptr;
    PageManager* pages = QVFacade::PageMgr();
    return pages != nullptr ? dynamic_cast<engine::Material*>(pages->GrayMat()) : nullptr;
}

// A walk rather than a gathered list: greying a large subtree takes nothing from the heap.
void GrayWalk(engine::Node& node, engine::Material* gray, bool isGray) {
    // Stops at an inactive node, so its whole subtree is skipped and keeps its present look if it
    // is activated later.
    if (!node.ActiveInHierarchy()) return;
    for (const auto& component : node.Components()) {
        if (component->IsDestroyed()) continue;
        if (auto* image = dynamic_cast<engine::Image*>(component.get())) {
            if (!image->IsActiveAndEnabled()) continue;
            image->SetMaterial(gray);
            if (gray != nullptr) image->SetMaterialDirty();
        } else if (auto* text = dynamic_cast<engine::RichText*>(component.get())) {
            // Text whose colour has almost no saturation is left alone, as it looks grey already:
            // white has saturation 0 and is skipped, pure red has 1 and is handled. The same test
            // applies when greying is taken back.
            if (!text->IsActiveAndEnabled() || engine::ColorSaturation(text->Color()) <= 0.01f) continue;
            if (text->Font() == nullptr) {
                QVLog::LogError(node.Name() + "的字体文件为空");
                continue;
            }
            // Images swap their whole material, but text keeps its font material and only has a
            // value switched on it, 1 for grey and 0 for normal.
            if (engine::Material* own = text->FontMaterial()) own->SetFloat("_Gray", isGray ? 1.0f : 0.0f);
        }
    }
    for (engine::Node* child : node.Children())
        if (child != nullptr) GrayWalk(*child, gray, isGray);
}

}  // namespace

void ComponentUtils::ShowWeb(engine::Node* go, const std::string& url) {
    engine::Node& node = NeedObject(go, "ShowWeb");
    // Checked before the old view is touched, so a refused address leaves an open page as it is.
    if (!WebAddressAllowed(url)) return;
    if (auto* old = node.GetComponent<engine::WebView>()) {
        old->Stop();
        // Removed at once, not at the end of the frame, so the node does not carry two web views
        // when the new one is added.
        engine::DestroyImmediate(old);
    }
    auto* view = node.AddComponent<engine::WebView>();
    engine::RectTransform* rect = engine::RectTransform::Of(&node);
    if (rect == nullptr) return;
    view->SetReferenceRectTransform(rect);
    view->HideToolbar(false, true, false);
    view->SetBackButtonEnabled(false);
    // The handler and the header field are set before Load, so that the request carries the header
    // and a page that finishes quickly is still noticed.
    view->AddPageFinished(&EnableFinishedView);
    view->UpdateFrame();
    view->SetHeaderField("Content-Type", "text/html");
    view->Load(url);
    view->Show(false, engine::WebView::EdgeTransition::None, 0.4f);
    // Stays disabled until EnableFinishedView runs, so a page that never finishes never appears.
    view->SetEnabled(false);
}

// A node without a web view is left alone, so closing twice does no harm.
void ComponentUtils::CloseWeb(engine::Node* go) {
    auto* view = Find<engine::WebView>(go);
    if (view == nullptr) return;
    view->Stop();
    engine::DestroyImmediate(view);
}

// Replaces the whole list instead of adding to it; an empty list lifts the restriction on hosts.
void ComponentUtils::SetWebViewHosts(std::vector<std::string> hosts) {
    for (std::string& host : hosts) host = Lower(host);
    WebHosts() = std::move(hosts);
}

void ComponentUtils::SetSprite(engine::Node* go, engine::Sprite* sprite) {
    if (auto* image = Find<engine::Image>(go)) image->SetSprite(sprite);
}

void ComponentUtils::GetSpriteFromPreload(ResourcePrealoder* preloader, const std::string& path,
                                          SpriteCallback callback) {
    if (preloader == nullptr)
        throw std::invalid_argument("ComponentUtils.GetSpriteFromPreload: the preloader is missing");
    // The path and callback are held by the closure, because the load may finish after this method
    // has returned.
    preloader->LoadAsset(path, [path, callback = std::move(callback)](engine::Object* asset) {
        auto* texture = dynamic_cast<engine::TextureAsset*>(asset);
        // A null asset takes this branch too, since dynamic_cast passes null through. The callback
        // is not called, so a caller waiting for a sprite learns of the failure from the log
        // alone.
        if (texture == nullptr) {
            QVLog::LogError("ComponentUtils.GetSpriteFromPreload: \"" + path + "\" is not a texture");
            return;
        }
        // The sprite's rectangle spans the whole texture: 256 by 128 pixels give {0, 0, 256, 128}.
        const engine::Texture& pixels = *texture->GetTexture();
        // Owned by the texture's asset: it goes when the texture is unloaded.
        engine::Sprite* sprite = texture->CreateSprite(
            {0.0f, 0.0f, static_cast<float>(pixels.Width()), static_cast<float>(pixels.Height())},
            {0.0f, 0.0f});
        if (callback) callback(sprite);
    });
}

// Turning grey off passes a null material, which also drops a custom material the image had
// before.
void ComponentUtils::SetImageGray(engine::Node* go, bool gray) {
    Need<engine::Image>(go, "SetImageGray", "image").SetMaterial(PageGrayMaterial(gray));
}

void ComponentUtils::SetTransformGray(engine::Node* go, bool isGray) {
    // The material is looked up once for the whole walk. isGray travels beside it because the
    // material can be null while greying, and text should still turn grey then.
    GrayWalk(NeedObject(go, "SetTransformGray"), PageGrayMaterial(isGray), isGray);
}

// Serves whichever of the three click components the node has, each with its own copy of the
// callback. A Button gains a listener on each call, while the other two replace theirs: after two
// calls a Button runs both callbacks and a CustomButton just the second. Only CustomButton has
// pointer data to pass on; the others pass nullopt.
void ComponentUtils::SetOnclickListener(engine::Node* go, ClickCallback callback) {
    if (auto* button = Find<engine::Button>(go))
        button->onClick.AddListener([callback] {
            if (callback) callback(std::nullopt);
        });
    if (auto* custom = Find<CustomButton>(go)) {
        custom->clickListener = [callback](engine::PointerEventData& data) {
            if (callback) callback(data);
        };
        custom->audioAssetID = 0;
    }
    if (auto* extension = Find<ClickButtonExtension>(go))
        extension->clickCalllback = [callback] {
            if (callback) callback(std::nullopt);
        };
}

// Covers Button and CustomButton. A handler on a ClickButtonExtension is taken off by
// RemoveAllActionByClickBtnExtension.
void ComponentUtils::ClearOnclickListener(engine::Node* go) {
    if (auto* button = Find<engine::Button>(go)) button->onClick.RemoveAllListeners();
    if (auto* custom = Find<CustomButton>(go)) custom->ClearClickListener();
}

void ComponentUtils::AddOnClickActionByClickBtnExtension(engine::Node* target, Action action) {
    ClickButtonExtension* extension = FindExtension(target);
    // An empty action leaves the present handler in place, so it cannot be used to clear one.
    if (extension != nullptr && action) extension->clickCalllback = std::move(action);
}

void ComponentUtils::RemoveAllActionByClickBtnExtension(engine::Node* target) {
    ClickButtonExtension* extension = FindExtension(target);
    if (extension == nullptr) return;
    extension->longCalllback = nullptr;
    extension->doubleCallkback = nullptr;
    extension->clickCalllback = nullptr;
    extension->launcAction = nullptr;
    extension->longClickUpCallback = nullptr;
    extension->shortClickAudio = 0;
    extension->longClickAudio = 0;
}

void ComponentUtils::AddLongClickBtnAction(engine::Node* target, Action action, bool isOnce, int shortAudioID,
                                           int longAudioID) {
    ClickButtonExtension* extension = FindExtension(target);
    if (extension == nullptr) return;
    // The two sounds change only together with a handler, so an empty action keeps the earlier
    // handler with its sounds; isOnes below is written in both cases.
    if (action) {
        extension->longCalllback = std::move(action);
        extension->shortClickAudio = shortAudioID;
        extension->longClickAudio = longAudioID;
    }
    extension->isOnes = isOnce;
}

void ComponentUtils::AddLongClickUpAction(engine::Node* target, Action action) {
    ClickButtonExtension* extension = FindExtension(target);
    // As with the click action, an empty one does not replace the handler already set.
    if (extension != nullptr && action) extension->longClickUpCallback = std::move(action);
}

CustomButton* ComponentUtils::GetCustomButton(engine::Node* go) {
    return Find<CustomButton>(go);
}

void ComponentUtils::SetButtonInteractable(engine::Node* go, bool interactable) {
    Need<engine::Button>(go, "SetButtonInteractable", "button").interactable = interactable;
}

// The type is known only by name at run time, so the registry's entry creates the component and
// the node then takes it. An unregistered name throws before anything is created.
engine::Component* ComponentUtils::AddComponent(engine::Node* go, std::string_view type) {
    engine::Node& node = NeedObject(go, "AddComponent");
    const engine::ComponentRegistry::Entry* entry = engine::ComponentRegistry::Find(type);
    if (entry == nullptr)
        throw std::invalid_argument("ComponentUtils.AddComponent: no component is named " +
                                    std::string(type));
    return node.AddComponentObject(entry->create());
}

// Unlike AddComponent, a missing object gives null here and does not throw.
engine::Component* ComponentUtils::GetComponent(engine::Node* go, std::string_view type) {
    if (go == nullptr || go->IsDestroyed()) return nullptr;
    return UIFramework::Binding::EngineExtension::ComponentOfTypeName(*go, type);
}

engine::Component* ComponentUtils::GetGridInfoInChildren(engine::Node* go) {
    if (go == nullptr || go->IsDestroyed() || !GridFinder()) return nullptr;
    return GridFinder()(go);
}

void ComponentUtils::SetGridInfoFinder(GridInfoFinder finder) {
    GridFinder() = std::move(finder);
}

// Adds the finder on the first call and returns the same one afterwards, so asking for it changes
// a node that had none. GetTransformFromTransformFinder below never adds one and gives null
// instead.
TransformFinder* ComponentUtils::GetTransformFinder(engine::Node* go) {
    engine::Node& node = NeedObject(go, "GetTransformFinder");
    if (auto* finder = node.GetComponent<TransformFinder>()) return finder;
    return node.AddComponent<TransformFinder>();
}

engine::Node* ComponentUtils::GetTransformFromTransformFinder(engine::Node* go, int index) {
    auto* finder = Find<TransformFinder>(go);
    return finder != nullptr ? finder->GetTransform(index) : nullptr;
}

bool ComponentUtils::IsNull(const engine::Object* object) {
    return UIFramework::Binding::EngineExtension::IsNull(object);
}

void ComponentUtils::SetToggle(engine::Node* go, bool select) {
    Need<engine::Toggle>(go, "SetToggle", "toggle").SetIsOn(select);
}

void ComponentUtils::SetSliderValue(engine::Node* target, float value) {
    Need<engine::Slider>(target, "SetSliderValue", "slider").SetValue(value);
}

void ComponentUtils::SetAlpha(engine::Node* go, float alpha) {
    // The group's alpha is a plain field, and a UIEffect below it reads the new value when its
    // next late step combines the groups.
    Need<engine::CanvasGroup>(go, "SetAlpha", "canvas group").alpha = alpha;
}

void ComponentUtils::SetActive(engine::Node* go, bool active) {
    NeedObject(go, "SetActive").SetActive(active);
}

void ComponentUtils::SetActivity(engine::Node* target, bool display, bool setAlpha) {
    // The rule for showing and hiding lives in PageManager::ApplyActivity; this adds the check for
    // a missing object.
    PageManager::ApplyActivity(NeedObject(target, "SetActivity"), display, setAlpha);
}

glm::vec4 ComponentUtils::GetColorInt(int64_t color) {
    // A number that yields no colour becomes opaque white. SetTextColor makes the same conversion
    // but leaves the text's colour unchanged in that case.
    return PageManager::GetColorInt(color).value_or(glm::vec4(1.0f));
}

void ComponentUtils::SetTextColor(engine::Node* go, int64_t color) {
    auto* text = Find<engine::RichText>(go);
    if (text == nullptr) return;
    if (const std::optional<glm::vec4> rgba = PageManager::GetColorInt(color)) text->SetColor(*rgba);
}

void ComponentUtils::SetTextSize(engine::RichText* text, int size) {
    // The size is a whole number for callers and a float for the text component. A missing or
    // destroyed text is ignored.
    if (text != nullptr && !text->IsDestroyed()) text->SetFontSize(static_cast<float>(size));
}

void ComponentUtils::SetTextContent(engine::RichText* text, const std::string& content) {
    if (text != nullptr && !text->IsDestroyed()) text->SetText(content);
}

void ComponentUtils::SwitchTextColorGradient(ColorGradientSwitchAid* target, int index) {
    // The argument is the aid itself and not a node, so Need cannot make this check.
    if (target == nullptr || target->IsDestroyed())
        throw std::invalid_argument("ComponentUtils.SwitchTextColorGradient: the aid is missing");
    target->SetIndex(index);
}

void ComponentUtils::SwitchTextMaterial(engine::Node* target, int index) {
    Need<TextMaterialSwitchAid>(target, "SwitchTextMaterial", "TextMaterialSwitchAid").SetIndex(index);
}

void ComponentUtils::SwitchColor(engine::Node* go, int index) {
    // A node without the aid is ignored here, whereas SwitchTextMaterial throws for a missing one.
    if (auto* aid = Find<ColorSwitchAid>(go)) aid->index = index;
}

void ComponentUtils::IgnoreParentLayout(engine::Node* go, bool ignore) {
    if (auto* element = Find<engine::LayoutElement>(go)) element->ignoreLayout = ignore;
}

void ComponentUtils::ModifyLayoutGroupSpacing(engine::Node* go, float spacing) {
    // Looks for the common base class, so one call serves horizontal and vertical groups.
    if (auto* group = Find<engine::HorizontalOrVerticalLayoutGroup>(go)) group->spacing = spacing;
}

void ComponentUtils::SetAnchoredPosition(engine::Node* go, float x, float y) {
    if (auto* rect = engine::RectTransform::Of(go)) rect->SetAnchoredPosition({x, y});
}

void ComponentUtils::AddAnchoredPosition(engine::Node* go, float x, float y) {
    // Moves relative to the present position: from (10, 5), adding (3, -2) gives (13, 3).
    if (auto* rect = engine::RectTransform::Of(go))
        rect->SetAnchoredPosition(rect->AnchoredPosition() + glm::vec2(x, y));
}

void ComponentUtils::SetScale(engine::Node* go, float x, float y, float z) {
    NeedObject(go, "SetScale").GetTransform().SetLocalScale({x, y, z});
}

void ComponentUtils::ForceRebuildLayout(engine::Node* target) {
    // NeedObject has ruled out a null target by the time the message below reads its name.
    engine::RectTransform* rect = engine::RectTransform::Of(&NeedObject(target, "ForceRebuildLayout"));
    if (rect == nullptr)
        throw std::invalid_argument("ComponentUtils.ForceRebuildLayout: " + target->Name() +
                                    " has no rectangle transform");
    // Recomputes the layout during this call, so sizes read straight afterwards are the new ones.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rect);
}

void ComponentUtils::PlayAnim(engine::Animator* animator, const std::string& animName, int layer,
                              float normalized) {
    if (animator == nullptr || animator->IsDestroyed())
        throw std::invalid_argument("ComponentUtils.PlayAnim: the animator is missing");
    // An animator that is switched off would not advance the state, so it is enabled before Play.
    if (!animator->Enabled()) animator->SetEnabled(true);
    animator->Play(animName, layer, normalized);
}

float ComponentUtils::GetAnimatorAnimationClipLength(engine::Animator* animator, std::string_view name) {
    if (animator == nullptr || animator->IsDestroyed())
        throw std::invalid_argument("ComponentUtils.GetAnimatorAnimationClipLength: the animator is missing");
    const engine::AnimationClip* clip = animator->FindClip(name);
    // An unknown name gives 0, which a caller cannot tell from a clip of zero length.
    return clip != nullptr ? clip->length : 0.0f;
}

std::shared_ptr<engine::Tween> ComponentUtils::CreateMoveAnimation(engine::Node* go, glm::vec3 target,
                                                                   float dur) {
    // A missing object throws, but a missing tween engine only gives null, so callers must test
    // the result.
    engine::Node& node = NeedObject(go, "CreateMoveAnimation");
    engine::TweenEngine* tweens = engine::TweenEngine::Current();
    if (tweens == nullptr) return nullptr;
    std::shared_ptr<engine::Tween> tween = tweens->LocalMove(&node, target, dur);
    // Handed over paused: nothing moves until the caller starts the tween. The target is a local
    // position, relative to the node's parent.
    if (tween) tween->Pause();
    return tween;
}

void ComponentUtils::ChangeTimeLineBind(engine::Node* go, std::string_view trackName,
                                        engine::Object* overrideObject) {
    // A node without a director throws before the track name is looked at.
    TimeLineUtil::SetAnimationTrack(
        &Need<engine::TimelineDirector>(go, "ChangeTimeLineBind", "timeline director"), trackName,
        overrideObject);
}

glm::vec3 ComponentUtils::WorldToUIPostion(engine::Camera* camera, glm::vec3 worldPostion) {
    if (camera == nullptr || camera->IsDestroyed())
        throw std::invalid_argument("ComponentUtils.WorldToUIPostion: the camera is missing");
    // Goes from the world to screen pixels through the given camera, then from the screen into the
    // normal layer's own space through the page camera. The two cameras may differ, so neither can
    // stand in for the other.
    const glm::vec3 screen = camera->WorldToScreenPoint(worldPostion);
    PageRoot* root = PageRoot::Instance();
    const engine::Node* layer = root != nullptr ? root->normalRoot.Get() : nullptr;
    const std::optional<glm::vec2> local = detail::LocalPoint(layer, glm::vec2(screen), detail::PageCamera());
    // The depth is dropped, so z is 0. A failed conversion gives the layer's origin, the same
    // value as a point that truly falls there.
    return local ? glm::vec3(local->x, local->y, 0.0f) : glm::vec3(0.0f);
}

}  // namespace QV::NR
