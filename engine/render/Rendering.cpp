#include "engine/render/Rendering.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace engine {

namespace {
Ref<RenderTexture>& ActiveTexture() {
    static Ref<RenderTexture> active;
    return active;
}
std::map<std::string, float, std::less<>>& GlobalFloats() {
    static std::map<std::string, float, std::less<>> floats;
    return floats;
}
}  // namespace

RenderTexture::RenderTexture(int width, int height, int depthBits, std::string name)
    : Object(std::move(name)), width_(width), height_(height), depthBits_(depthBits) {}

RenderTexture* RenderTexture::Active() {
    return ActiveTexture().Get();
}
void Renderer::SetSharedMaterial(Material* material) {
    if (sharedMaterials_.empty())
        sharedMaterials_.emplace_back(material);
    else
        sharedMaterials_[0] = material;
}

std::vector<Material*> Renderer::SharedMaterials() const {
    std::vector<Material*> out;
    out.reserve(sharedMaterials_.size());
    for (const auto& material : sharedMaterials_) out.push_back(material.Get());
    return out;
}

void Renderer::SetSharedMaterials(const std::vector<Material*>& materials) {
    sharedMaterials_.assign(materials.begin(), materials.end());
}

void RenderTexture::SetActive(RenderTexture* texture) {
    ActiveTexture() = texture;
}

void RenderTexture::Release() {
    if (Active() == this) SetActive(nullptr);
    MarkDestroyed();
}

Ray Camera::ScreenPointToRay(const glm::vec3& screenPoint) const {
    const Transform& t = GetTransform();
    const float width = static_cast<float>(Screen::Width());
    const float height = static_cast<float>(Screen::Height());
    // Point on the plane at distance 1, in camera space: x right, y up, z forward.
    const float halfHeight = std::tan(glm::radians(fieldOfView_) * 0.5f);
    const float halfWidth = halfHeight * width / height;
    const float nx = screenPoint.x / width * 2.0f - 1.0f;
    const float ny = screenPoint.y / height * 2.0f - 1.0f;
    const glm::vec3 local{nx * halfWidth, ny * halfHeight, 1.0f};
    Ray ray;
    ray.origin = t.Position();
    ray.direction = glm::normalize(t.Rotation() * local);
    return ray;
}

glm::mat4 Camera::WorldToCameraMatrix() const {
    // The engine's camera looks down +z; camera space looks down -z, so z flips.
    const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f));
    // Position and rotation only: a camera's view ignores the scale of its ancestors.
    const Transform& t = GetTransform();
    const glm::mat4 placement = glm::translate(glm::mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
    return flip * glm::inverse(placement);
}

glm::mat4 Camera::ProjectionMatrix() const {
    const float aspect = static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height());
    if (orthographic_) {
        const float h = orthographicSize_;
        return glm::ortho(-h * aspect, h * aspect, -h, h, near_, far_);
    }
    return glm::perspective(glm::radians(fieldOfView_), aspect, near_, far_);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 view = WorldToCameraMatrix() * glm::vec4(world, 1.0f);
    const glm::vec4 clip = ProjectionMatrix() * view;
    const float w = clip.w != 0.0f ? clip.w : 1.0f;
    const float width = static_cast<float>(Screen::Width());
    const float height = static_cast<float>(Screen::Height());
    return {(clip.x / w * 0.5f + 0.5f) * width, (clip.y / w * 0.5f + 0.5f) * height, -view.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
    const float width = static_cast<float>(Screen::Width());
    const float height = static_cast<float>(Screen::Height());
    const float nx = screen.x / width * 2.0f - 1.0f;
    const float ny = screen.y / height * 2.0f - 1.0f;
    glm::vec3 view;
    if (orthographic_) {
        const float aspect = width / height;
        view = {nx * orthographicSize_ * aspect, ny * orthographicSize_, -screen.z};
    } else {
        const float halfHeight = std::tan(glm::radians(fieldOfView_) * 0.5f);
        view = {nx * halfHeight * width / height * screen.z, ny * halfHeight * screen.z, -screen.z};
    }
    return glm::vec3(glm::inverse(WorldToCameraMatrix()) * glm::vec4(view, 1.0f));
}

bool Canvas::IsRootCanvas() const {
    const Node* parent = GetNode()->Parent();
    return parent == nullptr || parent->GetComponentInParent<Canvas>() == nullptr;
}

void Canvas::RefreshRootSize() {
    if (!IsRootCanvas() || renderMode_ == RenderMode::WorldSpace) return;
    RectTransform* rect = RectTransform::Of(GetNode());
    if (rect == nullptr) return;
    rect->SetAnchorMin(glm::vec2(0.5f));
    rect->SetAnchorMax(glm::vec2(0.5f));
    rect->SetSizeDelta(glm::vec2(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())) /
                       scaleFactor_);
    // In front of an orthographic camera the canvas fills its view: world units per canvas unit.
    const Camera* camera = worldCamera_.Get();
    if (renderMode_ == RenderMode::ScreenSpaceCamera && camera != nullptr && camera->Orthographic())
        rect->SetLocalScale(glm::vec3(2.0f * camera->OrthographicSize() * scaleFactor_ /
                                      static_cast<float>(Screen::Height())));
}

Camera* Camera::Main() {
    for (Camera* camera : World::Current().FindAll<Camera>(false))
        if (camera->Enabled() && camera->GetNode()->Tag() == "MainCamera") return camera;
    return nullptr;
}

void Shader::SetGlobalFloat(std::string_view name, float value) {
    GlobalFloats()[std::string(name)] = value;
}

float Shader::GetGlobalFloat(std::string_view name) {
    const auto& floats = GlobalFloats();
    const auto it = floats.find(name);
    return it == floats.end() ? 0.0f : it->second;
}

}  // namespace engine
