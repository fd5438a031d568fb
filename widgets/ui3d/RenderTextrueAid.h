#pragma once
// A raw image fed by a private capture camera (Load) or by the shared render node (LoadRenderer). The capture
// is active exactly while the aid is enabled. A repeated Load releases the previous capture; a repeated
// LoadRenderer, and the aid's end, remove the copy it added to the shared node. Main thread only.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
class RawImage;
}  // namespace engine

namespace QV::NR {

class RenderTextureCapture;

class RenderTextrueAid : public engine::Component {
  public:
    // A camera root with a camera on its top object: a node, template or template asset.
    engine::Ref<engine::Object> m_CameraRoot;
    engine::Ref<engine::RawImage> m_Raw;  // the raw image on the same object, taken when created
    engine::Ref<RenderTextureCapture> m_RTC;
    int m_RenererID = 0;

    void Load();
    // The capture's object, where scripts place the model shown; null before Load.
    engine::Node* GetSceneTarget() const;
    int LoadRenderer();
    engine::Node* GetRenderer() const;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void RemoveKeptCopy();
};
QV_DESCRIBE(RenderTextrueAid, m_CameraRoot)

}  // namespace QV::NR
