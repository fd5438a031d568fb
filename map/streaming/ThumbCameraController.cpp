/*
 * Renders the camera's view into a temporary square render target, reads the pixels back, encodes
 * them as PNG and writes the file in one atomic step. The camera is borrowed: its aspect, its
 * target texture and the active render texture are saved before the render and put back before the
 * folder and file work, so a failure there still leaves those three restored.
 */
#include "map/streaming/ThumbCameraController.h"

#include <filesystem>
#include <memory>

#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/render/Texture.h"
#include "map/streaming/StreamingMap.h"

namespace Velvane::StreamingMap {

bool ThumbCameraController::GenerateThumbImage(const std::string& path, const std::string& cellName,
                                               float cellSize) {
    // The name is joined into a path: it must stay a plain file name inside the folder.
    if (cellName.empty() || cellName.find('/') != std::string::npos ||
        cellName.find('\\') != std::string::npos || cellName.find("..") != std::string::npos) {
        engine::Log::Error("[ThumbCameraController] refused cell name '" + cellName + "'");
        return false;
    }
    // The assigned camera wins; one on this component's own node is the fallback.
    engine::Camera* camera = thumbCamera.Get();
    if (camera == nullptr) camera = GetNode()->GetComponent<engine::Camera>();
    if (camera == nullptr) {
        engine::Log::Error("[ThumbCameraController] no camera");
        return false;
    }
    const float aspect = camera->Aspect();
    engine::RenderTexture* target = camera->TargetTexture();
    engine::RenderTexture* active = engine::RenderTexture::Active();
    camera->SetAspect(1.0f);
    camera->SetOrthographicSize(cellSize);
    auto rt = std::make_unique<engine::RenderTexture>(ThumbImageSize, ThumbImageSize, 24,
                                                      engine::RenderTextureFormat::ARGB32);
    camera->SetTargetTexture(rt.get());
    // ReadPixels copies from the active render texture, so rt has to be active as well as being
    // the camera's target.
    engine::RenderTexture::SetActive(rt.get());
    camera->Render();
    engine::Texture picture(ThumbImageSize, ThumbImageSize, engine::TextureFormat::ARGB32, false);
    picture.ReadPixels({0, 0, float(ThumbImageSize), float(ThumbImageSize)}, 0, 0);
    const std::string png = picture.EncodeToPNG();
    // The camera must let go of rt before this function returns, because rt is destroyed there and
    // the camera would keep a dangling pointer.
    camera->SetAspect(aspect);
    camera->SetTargetTexture(target);
    engine::RenderTexture::SetActive(active);
    if (!Utilities::FileUtilities::PrepareDirectory(path)) {
        engine::Log::Error("[ThumbCameraController] cannot make " + path);
        return false;
    }
    std::string error;
    // Cell "a1" becomes "a1_thumbIcon.png" inside the folder.
    const std::filesystem::path file = std::filesystem::path(path) / (cellName + "_thumbIcon.png");
    if (!engine::WriteFileAtomic(file, png, &error)) {
        engine::Log::Error("[ThumbCameraController] " + error);
        return false;
    }
    return true;
}

}  // namespace Velvane::StreamingMap
