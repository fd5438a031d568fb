#pragma once
// An embedded web page laid over an interface rectangle. The stand-in shows nothing: it records each call
// it gets, in order, and tests raise the moment a page has finished loading.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {

class RectTransform;

class WebView : public Component {
  public:
    enum class EdgeTransition { None = 0, Top = 1, Left = 2, Bottom = 3, Right = 4 };
    using PageFinished = std::function<void(WebView& view, int statusCode, const std::string& url)>;

    // The rectangle the native view covers; null when none is set or it went.
    RectTransform* ReferenceRectTransform() const;
    void SetReferenceRectTransform(RectTransform* rect);
    void HideToolbar(bool animated, bool onTop, bool adjustInset);
    void SetBackButtonEnabled(bool enabled);
    void AddPageFinished(PageFinished handler) {
        Record("OnPageFinished");
        pageFinished_.push_back(std::move(handler));
    }
    // Lays the native view over the reference rectangle again.
    void UpdateFrame() { Record("UpdateFrame"); }
    void SetHeaderField(const std::string& key, const std::string& value) {
        Record("SetHeaderField " + key + ": " + value);
    }
    void Load(const std::string& url) {
        url_ = url;
        Record("Load " + url);
    }
    void Show(bool fade, EdgeTransition edge, float duration);
    void Stop() { Record("Stop"); }
    const std::string& Url() const { return url_; }

    // What the native side reports when a page has loaded; tests call it.
    void RaisePageFinished(int statusCode, const std::string& url);

    // Every call so far, in order ("Enable" and "Disable" for the enabled flag). The shared form outlives the
    // component, for tests that watch a view go.
    const std::vector<std::string>& Calls() const { return *calls_; }
    std::shared_ptr<const std::vector<std::string>> SharedCalls() const { return calls_; }

    void OnEnable() override { Record("Enable"); }
    void OnDisable() override { Record("Disable"); }

  private:
    void Record(std::string call) { calls_->push_back(std::move(call)); }

    Ref<Object> reference_;
    std::string url_;
    std::vector<PageFinished> pageFinished_;
    std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
};

QV_DESCRIBE_EMPTY(WebView)

}  // namespace engine
