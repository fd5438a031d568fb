/*
 * Copies the finished frame into a texture and runs it through a chain of materials into a
 * half-size result. TryScreenShot starts the routine and returns; the result is ready when the
 * callback runs.
 */
#include "widgets/ui3d/ScreenShot.h"

#include <utility>

#include "engine/content/Resources.h"
#include "engine/core/Routine.h"
#include "engine/render/Material.h"
#include "engine/render/Rendering.h"
#include "engine/render/Texture.h"
#include "engine/ui/Screen.h"

// Defined here, where the engine types held by unique_ptr are complete, as destroying them
// requires.
ScreenShot::ScreenShot() = default;
ScreenShot::~ScreenShot() = default;

void ScreenShot::OnStart() {
    texture = std::make_unique<engine::Texture>(engine::Screen::Width(), engine::Screen::Height(),
                                                engine::TextureFormat::RGB24, false);
    for (size_t i = 0; i < screenProcessMaterials.size(); ++i)
        screenProcessMaterials[i] =
            engine::Resources::LoadMaterial(i % 2 == 0 ? kHorizontalPass : kVerticalPass);
}

void ScreenShot::TryScreenShot(std::function<void()> callback) {
    StartRoutine(Capture(std::move(callback)));
}

// Takes the callback by value, so it lives in the coroutine across the waits.
engine::Routine ScreenShot::Capture(std::function<void()> callback) {
    co_await engine::WaitForEndOfFrame{};
    const int width = engine::Screen::Width();
    const int height = engine::Screen::Height();
    if (!screenShotTexture) {
        ownResult_ = std::make_unique<engine::RenderTexture>(width / 2, height / 2, 8,
                                                             engine::RenderTextureFormat::ARGB32);
        // Later captures find this texture set and reuse it.
        screenShotTexture = ownResult_.get();
    }
    engine::RenderTexture* result = screenShotTexture.Get();
    // Captured before the first frame ran its start: the screen's texture is made now.
    if (!texture)
        texture = std::make_unique<engine::Texture>(width, height, engine::TextureFormat::RGB24, false);

    engine::RenderTexture* remembered = engine::RenderTexture::Active();
    // With no active render texture, ReadPixels reads the screen; the former one is put back
    // afterwards.
    engine::RenderTexture::SetActive(nullptr);
    texture->ReadPixels(engine::Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0,
                        0);
    texture->Apply(false);
    engine::RenderTexture::SetActive(remembered);

    engine::RenderTexture* t =
        engine::RenderTexture::GetTemporary(width / 2, height / 2, 8, engine::RenderTextureFormat::ARGB32);
    const int count = static_cast<int>(screenProcessMaterials.size());
    engine::Graphics::Blit(texture.get(), t, screenProcessMaterials[0].Get());
    // Passes alternate between t and result. With four materials, j = 3 ends in result; with
    // three, j = 2 ends in t, so a plain copy follows.
    for (int j = 1; j < count; ++j) {
        engine::Material* material = screenProcessMaterials[static_cast<size_t>(j)].Get();
        if (j % 2 == 1) {
            engine::Graphics::Blit(t, result, material);
        } else {
            engine::Graphics::Blit(result, t, material);
            if (j == count - 1) engine::Graphics::Blit(t, result);
        }
    }
    engine::RenderTexture::ReleaseTemporary(t);
    if (callback) callback();
    co_await engine::NextFrame{};
}
