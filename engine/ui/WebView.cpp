/*
 * Turns the commands given to a web view into text entries in its call list. The reference
 * rectangle is kept as its node and looked up again on demand, and RaisePageFinished passes a
 * status code and URL to the registered handlers in the order they were added.
 */
#include "engine/ui/WebView.h"

#include <cstdio>

#include "engine/core/Node.h"
#include "engine/ui/RectTransform.h"

namespace engine {

RectTransform* WebView::ReferenceRectTransform() const {
    auto* node = dynamic_cast<Node*>(reference_.Get());
    return node != nullptr ? RectTransform::Of(node) : nullptr;
}

void WebView::SetReferenceRectTransform(RectTransform* rect) {
    reference_ = rect != nullptr ? rect->GetNode() : nullptr;
    Record("SetReferenceRectTransform " + (rect != nullptr ? rect->GetNode()->Name() : std::string("none")));
}

void WebView::HideToolbar(bool animated, bool onTop, bool adjustInset) {
    Record(std::string("HideToolbar animated=") + (animated ? "1" : "0") + " onTop=" + (onTop ? "1" : "0") +
           " adjustInset=" + (adjustInset ? "1" : "0"));
}

void WebView::SetBackButtonEnabled(bool enabled) {
    Record(std::string("SetBackButtonEnabled ") + (enabled ? "1" : "0"));
}

void WebView::Show(bool fade, EdgeTransition edge, float duration) {
    char text[96];
    // The edge is recorded as its enum number: a fade from Bottom over 0.25 gives "Show fade=1
    // edge=3 duration=0.25".
    std::snprintf(text, sizeof text, "Show fade=%d edge=%d duration=%.2f", fade ? 1 : 0,
                  static_cast<int>(edge), static_cast<double>(duration));
    Record(text);
}

void WebView::RaisePageFinished(int statusCode, const std::string& url) {
    // A copy: a handler may add another.
    const std::vector<PageFinished> handlers = pageFinished_;
    for (const PageFinished& handler : handlers)
        if (handler) handler(*this, statusCode, url);
}

}  // namespace engine
