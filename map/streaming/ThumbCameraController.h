#pragma once
// Velvane.StreamingMap.ThumbCameraController: renders a cell from above into a 128 x 128 picture and writes
// it as "<cellName>_thumbIcon.png" into a folder of the tools' choosing.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Rendering.h"

namespace Velvane::StreamingMap {

class ThumbCameraController : public engine::Component {
  public:
    static constexpr int ThumbImageSize = 128;
    engine::Ref<engine::Camera> thumbCamera;

    // False (logged) for a cell name that would leave the folder, without a camera, or when the file cannot
    // be written. The camera's aspect and target come back as they were.
    bool GenerateThumbImage(const std::string& path, const std::string& cellName, float cellSize);
};

constexpr auto qvDescribeFields(ThumbCameraController*) {
    return std::make_tuple(engine::MakeField("thumbCamera", &ThumbCameraController::thumbCamera));
}
constexpr const char* qvDescribeName(ThumbCameraController*) {
    return "ThumbCameraController";
}

}  // namespace Velvane::StreamingMap
