/*
 * Wraps a web request and turns its body into a texture on demand: both texture getters go through
 * Decode, which works at most once, after a success.
 */
#include "engine/web/WebTextureRequest.h"

#include <span>
#include <utility>

#include "engine/render/ImageDecode.h"

namespace engine {

WebTextureRequest WebTextureRequest::Get(std::string url) {
    WebTextureRequest request(WebRequest::Get(std::move(url)));
    request.SetMaxBodyBytes(kDefaultMaxBodyBytes);
    return request;
}

void WebTextureRequest::Dispose() {
    request_ = WebRequest();
    texture_.reset();
}

void WebTextureRequest::Decode() {
    if (decoded_ || !IsDone() || Result() != WebResult::Success) return;
    // Set before decoding, so a body that fails to decode is not tried again.
    decoded_ = true;
    const std::string& body = request_.Body();
    texture_ =
        DecodeImage(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()), &decodeError_);
}

// Ask before TakeTexture: once that has moved the texture out, this answers false.
bool WebTextureRequest::HandledAsTexture() {
    Decode();
    return texture_ != nullptr;
}

std::unique_ptr<Texture> WebTextureRequest::TakeTexture() {
    Decode();
    return std::move(texture_);
}

}  // namespace engine
