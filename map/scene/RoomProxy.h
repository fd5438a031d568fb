#pragma once
// A loaded room with its own camera and saved lighting: focusing it makes its camera the main one with the
// page camera stacked on it and installs the lighting. Main thread only.

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "engine/render/Rendering.h"

namespace QV::NR {

class RoomProxy : public engine::Component {
  public:
    void OnCreate() override;

    void Focus();
    void LooseFocus();
    void SetActive(bool active);
    bool IsActive() const;
    // Moves the room to world z, keeping x and y.
    void SetOffset(float z);
    // Adds or removes a layer from the camera's culling mask; an unknown layer is reported and changes
    // nothing.
    void SetCullingMask(const std::string& layer, bool active);

    engine::Ref<engine::Camera> cam;
    std::string roomName;

  private:
    QV_DESCRIBE_FRIEND(RoomProxy)
    engine::Ref<engine::Component> pld_;  // the room's saved lighting, on the same object
};

constexpr auto qvDescribeFields(RoomProxy*) {
    return std::make_tuple(engine::MakeField("cam", &RoomProxy::cam),
                           engine::MakeField("roomName", &RoomProxy::roomName));
}
constexpr const char* qvDescribeName(RoomProxy*) {
    return "RoomProxy";
}

}  // namespace QV::NR
