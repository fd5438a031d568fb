/*
 * Makes a room's camera the main one and installs the room's lighting, then releases the camera
 * again. LooseFocus reverses only the camera's tag and enabled state; the installed lighting and
 * the page camera's overlay are left as they are. Lighting goes through optional hooks, so without
 * them a room still gets its camera.
 */
#include "map/scene/RoomProxy.h"

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "map/scene/CullingMask.h"
#include "map/support/MapRenderHooks.h"
#include "ui/page/PageRoot.h"

namespace QV::NR {

namespace {

using TMapEdit::MapRenderHooks;

}  // namespace

void RoomProxy::OnCreate() {
    if (const auto& hook = MapRenderHooks::Current().roomLightingOf) pld_ = hook(*GetNode());
}

void RoomProxy::Focus() {
    engine::Camera* camera = cam.Get();
    if (camera == nullptr) {
        engine::Log::Error(roomName + " has no cam!");
        return;
    }
    // The page camera is made an overlay last, when this camera already carries the main tag and
    // is enabled.
    camera->GetNode()->SetTag("MainCamera");
    camera->SetEnabled(true);
    const MapRenderHooks& hooks = MapRenderHooks::Current();
    // The rendering library may have come after the room was made.
    if (!pld_ && hooks.roomLightingOf) pld_ = hooks.roomLightingOf(*GetNode());
    if (pld_ && hooks.setUpRoomLighting) hooks.setUpRoomLighting(*pld_);
    PageRoot::Instance()->SetUICameraAsOverlay();
}

void RoomProxy::LooseFocus() {
    engine::Camera* camera = cam.Get();
    if (camera == nullptr) {
        engine::Log::Error(roomName + " has no cam!");
        return;
    }
    camera->SetEnabled(false);
    camera->GetNode()->SetTag("Untagged");
}

void RoomProxy::SetActive(bool active) {
    // Compares the node's own flag, not its parents', and skips a switch that would change
    // nothing.
    if (GetNode()->ActiveSelf() != active) GetNode()->SetActive(active);
}

bool RoomProxy::IsActive() const {
    return GetNode()->ActiveSelf();
}

void RoomProxy::SetOffset(float z) {
    engine::Transform& transform = GetTransform();
    const glm::vec3 at = transform.Position();
    transform.SetPosition({at.x, at.y, z});
}

void RoomProxy::SetCullingMask(const std::string& layer, bool active) {
    if (engine::Camera* camera = cam.Get()) detail::ChangeCullingMask(*camera, layer, active, "RoomProxy");
}

}  // namespace QV::NR
