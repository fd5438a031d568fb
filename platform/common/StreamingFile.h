#pragma once
// A text file of the streaming-assets folder: inside the package (a path with "!/assets/") through the
// package reader, otherwise, as on this host, from the folder itself. "" when it cannot be read.

#include <string>

#include "engine/content/AtomicFile.h"
#include "engine/core/Task.h"
#include "platform/device/QVGameFileUtils.h"

namespace QV::NativeCore::detail {

// The same at once; throws where the package reader throws.
inline std::string ReadStreamingTextNow(const std::string& path) {
    if (path.find("!/assets/") != std::string::npos) return QVGameFileUtils::SyncReadFileContent(path);
    return engine::ReadFile(path).value_or("");
}

inline engine::Task<std::string> ReadStreamingText(std::string path) {
    if (path.find("!/assets/") != std::string::npos)
        co_return co_await QVGameFileUtils::AsyncReadFileContent(path);
    co_return engine::ReadFile(path).value_or("");
}

}  // namespace QV::NativeCore::detail
