#pragma once
// One object shown on a named layer by the box's own camera into a 1280 × 720 texture, which scripts read
// and show. Enabling the box sets it up (the texture once) and puts the object's rotation and "idle" state
// back. Main thread only.

#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"
#include "engine/render/Rendering.h"
#include "engine/ui/Graphic.h"

namespace QV::NR {

class DisplayBox : public engine::Component {
  public:
    engine::Ref<engine::RawImage> rawImage;
    engine::Ref<engine::Node> renderObject;
    engine::Ref<engine::Camera> renderCamera;
    engine::Ref<engine::RenderTexture> renderTexture;  // set in the template or made by Init
    std::string layerName = "UI";
    int layer = 0;
    glm::quat initRotation{1.0f, 0.0f, 0.0f, 0.0f};
    engine::Ref<engine::Animator> animator;

    void Init();
    void Reset();
    void SetRenderObject(engine::Node* object, glm::vec3 localPosition);
    engine::RenderTexture* RenderTexture() const { return renderTexture.Get(); }

    void OnEnable() override;
    void OnDestroy() override;
};
QV_DESCRIBE(DisplayBox, rawImage, renderObject, renderCamera, layerName)

}  // namespace QV::NR
