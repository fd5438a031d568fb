#pragma once
// The shared render node of 3D content in pages: one persistent object "UI3DRenderNode" on the layer
// "UI3DObject" that holds copies of model templates, follows the main camera, owns one temporary render
// texture and publishes the view of its current camera after each frame's updates. The interface render pass
// reads Instance, m_Texture, m_VirtualCameraData and the root's child count. Main thread only.

#include <map>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "widgets/ui3d/VirtualCameraData.h"

namespace engine {
class Camera;
class Node;
class RenderTexture;
}  // namespace engine

namespace QV::NR {

class UI3DRenderRoot : public engine::Component {
  public:
    static constexpr std::string_view kObjectName = "UI3DRenderNode";
    static constexpr std::string_view kLayerName = "UI3DObject";
    static constexpr int kTextureWidth = 1280;
    static constexpr int kTextureHeight = 720;
    static constexpr int kTextureDepth = 16;

    // The live root; makes one when there is none or it was destroyed. Never null.
    static UI3DRenderRoot* Instance();
    // The live root, or null; never makes one.
    static UI3DRenderRoot* Existing();

    // Taken from the temporary pool when created, given back when destroyed.
    engine::RenderTexture* m_Texture = nullptr;
    VirtualCameraData m_VirtualCameraData;
    engine::Ref<engine::Camera> m_CurrentCam;
    std::map<int, engine::Ref<engine::Node>> m_Renderers;
    int m_Layer = -1;

    engine::RenderTexture* Texture() const { return m_Texture; }
    VirtualCameraData GetVirtualCameraData() const { return m_VirtualCameraData; }

    // A copy of the template (a node, template or template asset) under the root; its id, 0 for no template.
    int AddRenderer(engine::Object* templ);
    void RemoveRenderer(int id);
    // "ID not exsist" and null for an id not in the map.
    engine::Node* GetRenderer(int id);
    // Whether the id is in the map; logs nothing.
    bool HasRenderer(int id) const { return m_Renderers.count(id) != 0; }
    void ResetVirtualCameraData();

    void OnCreate() override;
    void OnLateStep() override;
    void OnDestroy() override;

  private:
    // The copy that carries m_CurrentCam (0: the root's own camera): RenderID may name a deeper object.
    int currentOwner_ = 0;
    // Copies removed this frame, destroyed at its end.
    std::vector<engine::Ref<engine::Node>> leaving_;
};
QV_DESCRIBE_EMPTY(UI3DRenderRoot)

}  // namespace QV::NR
