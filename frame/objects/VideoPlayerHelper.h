#pragma once
// Gives the video player on its object a 1280 x 720 render texture to draw into.

#include <memory>

#include "engine/core/Component.h"

namespace engine {
class RenderTexture;
}

namespace QV {

class VideoPlayerHelper : public engine::Component {
  public:
    ~VideoPlayerHelper() override;
    void OnCreate() override;
    // Made on first read (16-bit depth, 8-bit RGBA colour) and kept.
    engine::RenderTexture* m_RT();

  private:
    std::unique_ptr<engine::RenderTexture> m_rt;
};

}  // namespace QV
