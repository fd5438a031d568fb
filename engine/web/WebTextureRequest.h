#pragma once
// A web request that fetches a picture: an http(s) download or a file:// read, whose body is decoded into a
// texture once it arrives (PNG or JPEG). The raw bytes stay readable, so a caller can keep the file as
// downloaded. Main thread only.
//
//   auto request = engine::WebTextureRequest::Get(url);
//   request.Send();
//   co_await request;
//   if (request.Result() == engine::WebResult::Success && request.HandledAsTexture())
//   use(request.TakeTexture());

#include <cstddef>
#include <memory>
#include <string>

#include "engine/render/Texture.h"
#include "engine/web/WebRequest.h"

namespace engine {

class WebTextureRequest {
  public:
    // Bodies past this are refused: a picture for the interface is far smaller.
    static constexpr size_t kDefaultMaxBodyBytes = size_t{10} * 1024 * 1024;

    static WebTextureRequest Get(std::string url);

    WebTextureRequest() = default;

    void SetMaxBodyBytes(size_t bytes) { request_.SetMaxBodyBytes(bytes); }
    bool Send() { return request_.Send(); }
    // Aborts a request in flight; what it had is dropped.
    void Dispose();

    bool IsDone() const { return request_.IsDone(); }
    WebResult Result() const { return request_.Result(); }
    bool IsHttpOrNetworkError() const {
        return IsDone() && (Result() == WebResult::ConnectionError || Result() == WebResult::ProtocolError);
    }
    const std::string& Error() const { return request_.Error(); }
    float DownloadProgress() const { return request_.DownloadProgress(); }
    const std::string& RawBytes() const { return request_.Body(); }
    const std::string& Url() const { return request_.Url(); }

    // Once done with a success: whether the body decoded as a picture (decoded on the first ask).
    bool HandledAsTexture();
    // Why the body did not decode; empty when it did or before.
    const std::string& DecodeError() const { return decodeError_; }
    // The decoded texture, handed over once; null when none.
    std::unique_ptr<Texture> TakeTexture();

    bool await_ready() const { return request_.await_ready(); }
    template <typename Handle>
    void await_suspend(Handle awaiter) const {
        request_.await_suspend(awaiter);
    }
    void await_resume() const noexcept {}

  private:
    explicit WebTextureRequest(WebRequest request) : request_(std::move(request)) {}
    void Decode();

    WebRequest request_;
    bool decoded_ = false;
    std::unique_ptr<Texture> texture_;
    std::string decodeError_;
};

}  // namespace engine
