#pragma once
// Raw images that show the shared render node's texture, with one copy on the node that is shown, hidden
// and removed together with the loader. Main thread only.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"

namespace QV::NR {

class RenderTextureLoader : public engine::Component {
  public:
    engine::Ref<engine::Object> m_Renderer;  // the model template: a node, template or template asset
    std::vector<engine::Ref<engine::RawImage>> m_RawImages;
    int m_RenererID = 0;

    int LoadRenderer();
    engine::Node* GetRenderer() const;

    void OnStart() override;
    void OnEnable() override { ShowCopy(true); }
    void OnDisable() override { ShowCopy(false); }
    void OnDestroy() override;

  private:
    void ShowCopy(bool shown);
};
QV_DESCRIBE(RenderTextureLoader, m_Renderer, m_RawImages)

}  // namespace QV::NR
