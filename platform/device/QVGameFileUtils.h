#pragma once
// Reads a text file from the application package (its streaming-assets folder), given the file's full path
// inside the package (with the "!/assets/" marker AndroidFileStream needs). Main thread.

#include <string>

#include "engine/core/Task.h"

namespace QV::NativeCore {

class QVGameFileUtils {
  public:
    // The whole file as UTF-8 text; what opening or reading throws reaches the caller.
    static std::string SyncReadFileContent(const std::string& filePath);
    // The same read, done when called (no thread switch): every error gives "" without a message.
    static engine::Task<std::string> AsyncReadFileContent(std::string filePath);
};

}  // namespace QV::NativeCore
