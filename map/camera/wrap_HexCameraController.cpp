// How scripts see the world map's camera. Vectors cross as float arrays, the clamp rectangle as {xMin, zMin,
// width, height}.
#include <functional>
#include <vector>

#include "binding/ClassBinder.h"
#include "binding/LuaEnv.h"
#include "map/camera/HexCameraController.h"
#include "map/wrap_Map.h"

namespace QV {

// Registers the hex camera with scripts under the name in the binder call. The strings are the
// names scripts use, so changing one breaks its callers even though the C++ still compiles.
// cameraState is given a getter and no setter, and crosses as a plain integer to compare with the
// CameraState values, whereas most other entries bind the member itself.
void WrapMapCameras(binding::LuaEnv& env) {
    using NR::HexCameraController;
    using H = HexCameraController;
    using Action = std::function<void()>;
    binding::ClassBinder<H>(env, "QV.NR.HexCameraController")
        .Enum("CameraState",
              {std::pair{"NONE", H::CameraState::NONE}, std::pair{"PLAYER", H::CameraState::PLAYER},
               std::pair{"DRAG", H::CameraState::DRAG}, std::pair{"INDEX", H::CameraState::INDEX}})
        .Property("cameraState", [](const H& h) { return static_cast<int>(h.State()); })
        .Property("camSpeed", &H::camSpeed)
        .Property("camSize", &H::camSize)
        .Property("slowDownTime", &H::slowDownTime)
        .Property("mapOutOffset", &H::mapOutOffset)
        .Property("cameraRotation", &H::cameraRotation)
        .Property("cameraOffset", &H::cameraOffset)
        .Property("cameraHeight", &H::cameraHeight)
        .Property("dragSensitivity", &H::dragSensitivity)
        .Property("gridInformation", &H::gridInformation)
        .Property("playerGo", &H::playerGo)
        .Property("dragGo", &H::dragGo)
        .Property("isInit", &H::isInit)
        .Property("mapWidth", &H::mapWidth)
        .Property("mapHeight", &H::mapHeight)
        .Property("camera", &H::camera)
        .Property("playerPos", &H::playerPos)
        .Property("visualDragTarget", &H::visualDragTarget)
        .Property("cashPos", &H::cashPos)
        .Property("dragOffset", &H::dragOffset)
        .Property("indexTargetPos", &H::indexTargetPos)
        .Property("arrivedCallback", &H::arrivedCallback)
        .Property("onDrag", &H::onDrag)
        .Property("onDragBegin", &H::onDragBegin)
        .Property("sceneOffsetY", &H::sceneOffsetY)
        .Property(
            "cameraArea",
            [](const H& h) {
                // The array is built anew on each read, so a script that changes an element
                // changes its own copy. To move the rectangle it has to assign a whole array back.
                return std::vector<float>{h.cameraArea.x, h.cameraArea.y, h.cameraArea.width,
                                          h.cameraArea.height};
            },
            [](H& h, const std::vector<float>& r) {
                // The length is checked before r[0] to r[3] are read, since indexing past the end
                // of a vector is undefined. An array of three numbers throws here and leaves the
                // old rectangle in place.
                if (r.size() != 4)
                    throw std::invalid_argument("bad argument 'cameraArea' (array of 4 numbers expected)");
                // This writes the field directly and does not go through SetCameraArea. {10, 20,
                // 30, 40} gives x 10, y 20, width 30 and height 40.
                h.cameraArea = {r[0], r[1], r[2], r[3]};
            })
        .Method("Init", &H::Init)
        .Method("InitCamera", &H::InitCamera)
        .Method("SetCameraParams", &H::SetCameraParams)
        .Method("SetCameraOffset", &H::SetCameraOffset)
        .Method("SetCameraRotation", &H::SetCameraRotation)
        .Method("SetCameraHeight", &H::SetCameraHeight)
        .Method("InitCameraArea", &H::InitCameraArea)
        .Method("SetCameraArea",
                [](H& h, const std::vector<float>& r) {
                    // The same check as for the property, but the message names 'rect', so a
                    // script error shows which of the two entries was used.
                    if (r.size() != 4)
                        throw std::invalid_argument("bad argument 'rect' (array of 4 numbers expected)");
                    // The order of the numbers matches the cameraArea property, so an array read
                    // from there can be passed here unchanged.
                    h.SetCameraArea({r[0], r[1], r[2], r[3]});
                })
        .Method("SetFollowPlayer", &H::SetFollowPlayer)
        .Method("SetDragArea", &H::SetDragArea)
        .Method("AddOnDragAction", &H::AddOnDragAction)
        .Method("RemoveOnDragAction", [](H& h, const Action& a) { h.RemoveOnDragAction(a); })
        .Method("SwitchToPlayerModel", &H::SwitchToPlayerModel)
        .Method("SwitchToDragModel", &H::SwitchToDragModel)
        .Method("SwitchToIndexModel", &H::SwitchToIndexModel)
        .Method("Clamp", &H::Clamp);
}

}  // namespace QV
