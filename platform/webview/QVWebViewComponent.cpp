/*
 * Ties a web view's life to an interface element. OnCreate makes the facade and picks the camera,
 * Initialization places the view and loads the page, and each update drains the callbacks. A show
 * asked for before Initialization is kept in pendingShow_, since the view has neither place nor
 * page yet; later ones go straight through. The remaining methods forward to the facade and do
 * nothing once it is gone.
 */
#include "platform/webview/QVWebViewComponent.h"

#include <array>
#include <cmath>
#include <stdexcept>

#include <glm/vec3.hpp>

#include "engine/core/Node.h"
#include "engine/render/Rendering.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "frame/log/QVLog.h"
#include "platform/PlatformSettings.h"
#include "platform/webview/QVWebView.h"

namespace QVFramework::WebView {

void QVWebViewComponent::OnCreate() {
    isActive_ = false;
    CreateWebView();
    // Left unset for a node without a rectangle, which makes Initialization throw.
    if (engine::RectTransform::Of(GetNode()) != nullptr) rectNode_ = GetNode();
    const engine::Canvas* canvas = GetNode()->GetComponentInParent<engine::Canvas>();
    engine::Camera* camera = canvas != nullptr ? canvas->WorldCamera() : nullptr;
    if (camera == nullptr) {
        // Used both when no canvas is found above the node and when the canvas has no camera. The
        // main camera may be null too; Initialization then skips the projection.
        camera = engine::Camera::Main();
        QVLog::Warning("Canvas did not set the camera will use Camera.main as default camera");
    }
    mainCamera_ = camera;
}

// In Idle or Load the show is only remembered. Afterwards isActive_ means that a show is owed:
// OnDisable sets it and the show here clears it, so enabling twice shows once.
void QVWebViewComponent::OnEnable() {
    if (currentState_ == State::Idle || currentState_ == State::Load) {
        pendingShow_ = true;
    } else if (isActive_) {
        if (webView_) webView_->Show(HideNavigationBar);
        isActive_ = false;
    }
}

void QVWebViewComponent::OnStart() {
    Initialization();
}

void QVWebViewComponent::OnUpdate() {
    Update();
}

void QVWebViewComponent::OnDisable() {
    if (webView_) webView_->Hide();
    isActive_ = true;
}

void QVWebViewComponent::OnDestroy() {
    Destroy();
}

// Throws before anything is sent to the view, so after a failure the state and a pending show are
// unchanged.
void QVWebViewComponent::Initialization() {
    if (!webView_) return;
    engine::Node* node = rectNode_.Get();
    const engine::RectTransform* rect = node != nullptr ? engine::RectTransform::Of(node) : nullptr;
    if (rect == nullptr) throw std::runtime_error("rectTransform was be null!");
    std::array<glm::vec3, 4> corners =
        rect->WorldCorners();  // bottom-left, top-left, top-right, bottom-right
    // Turns world corners into screen pixels. Without a camera the corners are used as they are.
    if (const engine::Camera* camera = mainCamera_.Get())
        for (glm::vec3& corner : corners) corner = camera->WorldToScreenPoint(corner);
    const glm::vec2 sizeDelta = rect->SizeDelta();
    // A fullscreen view, or a rectangle whose size delta is zero on both axes, is given no size or
    // point and keeps the native view's own placement.
    if (!fullscreen && !(sizeDelta.x == 0.0f && sizeDelta.y == 0.0f)) {
        const glm::vec3& bottomLeft = corners[0];
        const glm::vec3& topLeft = corners[1];
        const glm::vec3& topRight = corners[2];
        // The native view counts from the screen's top-left corner, the camera from its bottom-left.
        webView_->SetSize(static_cast<int>(topRight.x - topLeft.x),
                          static_cast<int>(topLeft.y - bottomLeft.y));
        // On a screen 1080 high, corners at top-left (100, 980), top-right (740, 980) and
        // bottom-left (100, 580) give a size of 640 by 400 at point (100, 100).
        webView_->SetPoint(std::fabs(topLeft.x),
                           std::fabs(static_cast<float>(engine::Screen::Height()) - topLeft.y));
    }
    webView_->CanGoBack(canGoBack);
    webView_->Load(urlText.empty() ? QV::NativeCore::PlatformSettings::Current().webviewDefaultUrl : urlText);
    isActive_ = true;
    currentState_ = State::Show;
    // Runs after the load and clears the flag, so a remembered show is used once.
    if (pendingShow_) {
        webView_->Show(HideNavigationBar);
        pendingShow_ = false;
    }
}

void QVWebViewComponent::CreateWebView() {
    // An existing facade is kept and the state stays as it was.
    if (webView_) return;
    webView_ = std::make_shared<QVWebView>();
    currentState_ = State::Load;
}

void QVWebViewComponent::Destroy() {
    if (webView_) {
        // Moving empties webView_ before Dispose runs, so calls that come back into the component
        // meanwhile find no view. The local keeps the facade alive until Dispose returns.
        const std::shared_ptr<QVWebView> view = std::move(webView_);
        view->Dispose();
    }
    currentState_ = State::Destroyed;
}

// Leaves urlText alone, so a page loaded before Initialization is followed by the one loaded
// there.
void QVWebViewComponent::Load(const std::string& url) {
    if (webView_) webView_->Load(url);
}
void QVWebViewComponent::Show(bool hideNavigationBar) {
    // After Destroy the state also passes this test, but webView_ is null and nothing is shown.
    if (static_cast<int32_t>(currentState_) > static_cast<int32_t>(State::Load)) {
        if (webView_) webView_->Show(hideNavigationBar);
    } else {
        pendingShow_ = true;
    }
}
void QVWebViewComponent::Refresh() {
    if (webView_) webView_->Refresh();
}
void QVWebViewComponent::Hide() {
    if (webView_) webView_->Hide();
}
void QVWebViewComponent::GetUrl() {
    if (webView_) webView_->GetUrl();
}
void QVWebViewComponent::Update() {
    // Held: a callback may destroy the view, or this component's facade with it.
    if (const std::shared_ptr<QVWebView> view = webView_) view->Update();
}
void QVWebViewComponent::Stop() {
    if (webView_) webView_->Stop();
}
void QVWebViewComponent::GoForward() {
    if (webView_) webView_->GoForward();
}
void QVWebViewComponent::GoBack() {
    if (webView_) webView_->GoBack();
}
void QVWebViewComponent::SetUserAgent(const std::string& userAgent) {
    if (webView_) webView_->SetUserAgent(userAgent);
}
std::string QVWebViewComponent::GetUserAgent() {
    return webView_ ? webView_->GetUserAgent() : "";
}
void QVWebViewComponent::SetDefaultFontSize(float size) {
    if (webView_) webView_->SetDefaultFontSize(size);
}
void QVWebViewComponent::SetZoomable(bool able) {
    if (webView_) webView_->SetZoomable(able);
}
void QVWebViewComponent::CallJsFunc(const std::string& msg) {
    if (webView_) webView_->CallJsFunc(msg);
}
// Does not change the canGoBack field, which Initialization sends to the view.
void QVWebViewComponent::CanGoBack(bool goBack) {
    if (webView_) webView_->CanGoBack(goBack);
}
void QVWebViewComponent::SetOrientation(bool flag) {
    if (webView_) webView_->SetOrientation(flag);
}
void QVWebViewComponent::ShowBackAndForwardBtn(bool isShow) {
    if (webView_) webView_->ShowBackAndForwardBtn(isShow);
}

}  // namespace QVFramework::WebView
