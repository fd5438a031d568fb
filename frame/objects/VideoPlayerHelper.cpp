/*
 * Points the video player on the same object at a render texture made on first request; OnCreate
 * and other callers of m_RT() share that one.
 */
#include "frame/objects/VideoPlayerHelper.h"

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"

namespace QV {

VideoPlayerHelper::~VideoPlayerHelper() {
    // Nothing to release if m_RT() was never called.
    if (m_rt != nullptr) m_rt->Release();
}

void VideoPlayerHelper::OnCreate() {
    if (auto* player = GetNode()->GetComponent<engine::VideoPlayer>()) player->SetTargetTexture(m_RT());
}

engine::RenderTexture* VideoPlayerHelper::m_RT() {
    if (m_rt == nullptr) m_rt = std::make_unique<engine::RenderTexture>(1280, 720, 16);
    return m_rt.get();
}

}  // namespace QV
