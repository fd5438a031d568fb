/*
 * Delivers each recorded manager call to the captures alive at that moment. A capture enlists
 * itself on construction and delists itself on destruction, and Record walks that shared list,
 * appending the entry to each capture before running its callback.
 */
#include "frame/facade/ManagerCallCapture.h"

#include <algorithm>
#include <utility>

namespace QV {

namespace {

std::vector<ManagerCallCapture*>& LiveCaptures() {
    static std::vector<ManagerCallCapture*> captures;
    return captures;
}

}  // namespace

ManagerCallCapture::ManagerCallCapture(std::function<void(const Call&)> onCall) : onCall_(std::move(onCall)) {
    LiveCaptures().push_back(this);
}

ManagerCallCapture::~ManagerCallCapture() {
    std::erase(LiveCaptures(), this);
}

std::vector<std::string> ManagerCallCapture::Managers(std::string_view call) const {
    std::vector<std::string> managers;
    for (const Call& c : calls_) {
        if (c.call == call) managers.push_back(c.manager);
    }
    return managers;
}

void ManagerCallCapture::Record(std::string_view manager, std::string_view call, int instance) {
    if (LiveCaptures().empty()) return;
    const Call entry{std::string(manager), std::string(call), instance};
    // A copy: a callback may open another capture.
    const std::vector<ManagerCallCapture*> captures = LiveCaptures();
    // A capture opened by a callback is missing from the copy, so it first receives the next
    // recorded call.
    for (ManagerCallCapture* capture : captures) {
        capture->calls_.push_back(entry);
        if (capture->onCall_) capture->onCall_(entry);
    }
}

int ManagerCallCapture::NextInstanceSerial() {
    static int next = 0;
    // Increments first, so serials start at 1.
    return ++next;
}

}  // namespace QV
