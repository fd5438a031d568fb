#include "engine/render/Rendering.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "engine/core/Node.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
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
