#pragma once
// What the client sees of drawing in the headless player: sorting orders of renderers and canvases,
// cameras with target textures and screen-point rays, render textures, global shader values and a video
// player record. Nothing is drawn; calls are counted so tests can see them. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
};

class Renderer : public Component {
  public:
    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

  private:
    int sortingOrder_ = 0;
};

class Canvas : public Component {
  public:
    int SortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }
    bool OverrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool value) { overrideSorting_ = value; }

  private:
    int sortingOrder_ = 0;
    bool overrideSorting_ = false;
};

class RenderTexture : public Object {
  public:
    RenderTexture(int width, int height, int depthBits, std::string name = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    int DepthBits() const { return depthBits_; }

    // The texture pixel reads come from; null for the screen.
    static RenderTexture* Active();
    static void SetActive(RenderTexture* texture);

    // Marks it destroyed (and inactive when it was the active one); the holder frees it.
    void Release();

  private:
    int width_;
    int height_;
    int depthBits_;
};

class Camera : public Component {
  public:
    float FieldOfView() const { return fieldOfView_; }  // vertical, degrees
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }

    // Null: the camera draws to the screen.
    RenderTexture* TargetTexture() const { return target_.Get(); }
    void SetTargetTexture(RenderTexture* texture) { target_ = texture; }

    // Draws one frame now; here only counted.
    void Render() { ++renderCount_; }
    int RenderCount() const { return renderCount_; }

    // The ray from the camera through a screen point in pixels (z ignored), with the screen's size.
    Ray ScreenPointToRay(const glm::vec3& screenPoint) const;

    // The first enabled camera on an active node tagged "MainCamera"; null when none.
    static Camera* Main();

  private:
    float fieldOfView_ = 60.0f;
    Ref<RenderTexture> target_;
    int renderCount_ = 0;
};

class Shader {
  public:
    static void SetGlobalFloat(std::string_view name, float value);
    // 0 when never set.
    static float GetGlobalFloat(std::string_view name);
};

// A video player's record: only where it draws to.
class VideoPlayer : public Component {
  public:
    RenderTexture* TargetTexture() const { return target_.Get(); }
    void SetTargetTexture(RenderTexture* texture) { target_ = texture; }

  private:
    Ref<RenderTexture> target_;
};

}  // namespace engine
