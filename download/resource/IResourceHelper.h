#pragma once
// The loader the resource check reads its lists through: one file by URI ("file:///...", or a package
// location with its own scheme), its bytes handed back on the main thread.

#include <any>
#include <functional>
#include <string>

namespace QVFramework::Download {

class LoadBytesCallbacks {
  public:
    // (fileUri, bytes, duration in seconds, userData)
    using SuccessCallback =
        std::function<void(const std::string&, const std::string&, float, const std::any&)>;
    // (fileUri, errorMessage, userData)
    using FailureCallback = std::function<void(const std::string&, const std::string&, const std::any&)>;

    // An empty success callback throws StageworkException "Load bytes success callback is invalid.".
    explicit LoadBytesCallbacks(SuccessCallback success, FailureCallback failure = {});

    const SuccessCallback& LoadBytesSuccessCallback() const { return success_; }
    // May be empty.
    const FailureCallback& LoadBytesFailureCallback() const { return failure_; }

  private:
    SuccessCallback success_;
    FailureCallback failure_;
};

class IResourceHelper {
  public:
    virtual ~IResourceHelper() = default;
    // Exactly one of the callbacks runs, on the main thread, in a later frame or inside this call.
    virtual void LoadBytes(const std::string& filePath, const LoadBytesCallbacks& loadBytesCallbacks,
                           std::any userData) = 0;
};

}  // namespace QVFramework::Download
