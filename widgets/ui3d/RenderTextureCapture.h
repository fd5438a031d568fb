#pragma once
// A private capture camera placed far outside the world, drawing into its own temporary texture. Each capture
// sits 100 units further along z than the one made before it. Main thread only.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Camera;
class Node;
class RenderTexture;
}  // namespace engine

namespace QV::NR {

class RenderTextureCapture : public engine::Component {
  public:
    static constexpr int kTextureWidth = 1280;
    static constexpr int kTextureHeight = 720;
    // Captures made so far; never lowered, so released places are not reused.
    static inline int CameraIndex = 0;

    // Places the object's capture (added when it has none) at (10000, 10000, 100 × CameraIndex); null for
    // no object.
    static RenderTextureCapture* Create(engine::Node* object);
    // Gives the texture back and destroys the capture's object.
    static void Release(RenderTextureCapture* capture);

    engine::RenderTexture* TargetTexture() const { return m_TargetTexture; }
    engine::Camera* Camera() const { return m_Camera.Get(); }

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

  private:
    engine::RenderTexture* m_TargetTexture = nullptr;  // from the temporary pool
    engine::Ref<engine::Camera> m_Camera;
};
QV_DESCRIBE_EMPTY(RenderTextureCapture)

}  // namespace QV::NR
