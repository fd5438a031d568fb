#include "download/facade/WDownload.h"

#include <algorithm>

#include "engine/World.h"
#include "frame/root/Stagework.h"

namespace QVFramework {

namespace {

std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

void WDownload::Setup(const std::string& readWritePath, const std::string& readOnlyPath,
                      const std::string& addressRoot, const std::function<void(bool)>& completed) {
    readWritePath_ = Slashed(readWritePath);
    readOnlyPath_ = Slashed(readOnlyPath);
    addressRoot_ = addressRoot;
    // Looked up, not made: Stagework::Instance() would create the root.
    if (engine::World::Current().FindFirst<Stagework>() == nullptr) return;
    // Nothing is ever staged yet, so there is nothing to promote: ready at once.
    if (completed) completed(true);
}

}  // namespace QVFramework
