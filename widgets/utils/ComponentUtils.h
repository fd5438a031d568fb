#pragma once
// The scripts' toolbox for the components of any interface object, without page ids and child hashes:
// sprites and grey looks, the click listeners of the three button kinds, the switch aids, colours, sizes and
// texts, layout, animations, timeline tracks and world-to-page positions. Class-wide; main thread only.
// Operations on a component the object must carry throw std::invalid_argument without it (a missing-reference
// error to scripts); the ones marked tolerant skip it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/ui/events/EventData.h"

namespace engine {
class Animator;
class Camera;
class Component;
class Node;
class Object;
class RichText;
class Sprite;
class Tween;
}  // namespace engine

namespace QV {
class ResourcePrealoder;
}

namespace QV::NR {

class ClickButtonExtension;
class ColorGradientSwitchAid;
class CustomButton;
class TransformFinder;

class ComponentUtils {
  public:
    ComponentUtils() = delete;

    using Action = std::function<void()>;
    // Engine buttons and click extensions hand on none; a CustomButton its event data.
    using ClickCallback = std::function<void(std::optional<engine::PointerEventData>)>;
    using SpriteCallback = std::function<void(engine::Sprite*)>;
    // The first GridInformation at or below an object (active objects only); the map library installs it.
    using GridInfoFinder = std::function<engine::Component*(engine::Node*)>;

    // Only "https:" addresses open, and with a host list set only on its hosts; anything else logs its scheme
    // (never the address) and opens nothing. A web view already on go stops and goes first.
    static void ShowWeb(engine::Node* go, const std::string& url);
    // Tolerant: go's web view stops loading and goes.
    static void CloseWeb(engine::Node* go);
    // The hosts ShowWeb may open, lower case; empty: any https host. InstallWidgets sets them from
    // "ui.webViewHosts".
    static void SetWebViewHosts(std::vector<std::string> hosts);

    // Tolerant: go's image.
    static void SetSprite(engine::Node* go, engine::Sprite* sprite);
    // The texture at path as a sprite over all of it, pivot (0, 0), to callback when set.
    static void GetSpriteFromPreload(ResourcePrealoder* preloader, const std::string& path,
                                     SpriteCallback callback);
    static void SetImageGray(engine::Node* go, bool gray);
    // Active images at and below go take the page manager's gray material; active package texts with a
    // coloured face take "_Gray" on their own font material. Greys, whites and blacks stay.
    static void SetTransformGray(engine::Node* go, bool isGray);

    // Tolerant: each button kind go carries.
    static void SetOnclickListener(engine::Node* go, ClickCallback callback);
    static void ClearOnclickListener(engine::Node* go);
    // These four log "GameObject :<name>,没找到ClickButtonExtension" without an extension.
    static void AddOnClickActionByClickBtnExtension(engine::Node* target, Action action);
    static void RemoveAllActionByClickBtnExtension(engine::Node* target);
    static void AddLongClickBtnAction(engine::Node* target, Action action, bool isOnce, int shortAudioID,
                                      int longAudioID);
    static void AddLongClickUpAction(engine::Node* target, Action action);
    static CustomButton* GetCustomButton(engine::Node* go);
    static void SetButtonInteractable(engine::Node* go, bool interactable);

    // Components by the names scripts and templates use ("CustomButton", "engine.Image"). AddComponent
    // throws std::invalid_argument for a name no registered component has.
    static engine::Component* AddComponent(engine::Node* go, std::string_view type);
    static engine::Component* GetComponent(engine::Node* go, std::string_view type);
    static engine::Component* GetGridInfoInChildren(engine::Node* go);
    static void SetGridInfoFinder(GridInfoFinder finder);
    static TransformFinder* GetTransformFinder(engine::Node* go);
    static engine::Node* GetTransformFromTransformFinder(engine::Node* go, int index);
    static bool IsNull(const engine::Object* object);

    static void SetToggle(engine::Node* go, bool select);
    static void SetSliderValue(engine::Node* target, float value);
    static void SetAlpha(engine::Node* go, float alpha);
    static void SetActive(engine::Node* go, bool active);
    static void SetActivity(engine::Node* target, bool display, bool setAlpha);

    // 0xRRGGBBAA; a number that does not parse gives opaque white.
    static glm::vec4 GetColorInt(int64_t color);
    static void SetTextColor(engine::Node* go, int64_t color);  // tolerant
    static void SetTextSize(engine::RichText* text, int size);  // tolerant of a missing text
    static void SetTextContent(engine::RichText* text, const std::string& content);
    static void SwitchTextColorGradient(ColorGradientSwitchAid* target, int index);
    static void SwitchTextMaterial(engine::Node* target, int index);
    static void SwitchColor(engine::Node* go, int index);  // tolerant

    // Tolerant, all but ForceRebuildLayout.
    static void IgnoreParentLayout(engine::Node* go, bool ignore);
    static void ModifyLayoutGroupSpacing(engine::Node* go, float spacing);
    static void SetAnchoredPosition(engine::Node* go, float x, float y);
    static void AddAnchoredPosition(engine::Node* go, float x, float y);
    static void SetScale(engine::Node* go, float x = 1.0f, float y = 1.0f, float z = 1.0f);
    static void ForceRebuildLayout(engine::Node* target);

    static void PlayAnim(engine::Animator* animator, const std::string& animName, int layer = 0,
                         float normalized = 0.0f);
    static float GetAnimatorAnimationClipLength(engine::Animator* animator, std::string_view name);
    // Paused: the caller plays it.
    static std::shared_ptr<engine::Tween> CreateMoveAnimation(engine::Node* go, glm::vec3 target, float dur);
    static void ChangeTimeLineBind(engine::Node* go, std::string_view trackName,
                                   engine::Object* overrideObject);

    // (x, y, 0) in the local space of the page root's normal layer, inside it or not.
    static glm::vec3 WorldToUIPostion(engine::Camera* camera, glm::vec3 worldPostion);
};

}  // namespace QV::NR
