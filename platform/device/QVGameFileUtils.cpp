/*
 * Reads a whole file through the package stream into a string, byte for byte; the task form does
 * the same read in its own body without awaiting anything, so it occupies the thread that runs it.
 */
#include "platform/device/QVGameFileUtils.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>

#include "frame/io/AndroidFileStream.h"

namespace QV::NativeCore {

std::string QVGameFileUtils::SyncReadFileContent(const std::string& filePath) {
    QVFramework::AndroidFileStream stream(filePath, QVFramework::FileSystemAccess::Read, false);
    const int64_t length = stream.Length();
    // Read takes int offsets and counts, which sets this limit.
    if (length < 0 || length > INT32_MAX) throw std::length_error("The file is too large to read as text.");
    std::string text(static_cast<size_t>(length), '\0');
    int read = 0;
    while (read < length) {
        const int n =
            stream.Read(reinterpret_cast<uint8_t*>(text.data()), read, static_cast<int>(length) - read);
        // A 10-byte file that yields 6 bytes and then 0 ends as 6 bytes.
        if (n <= 0) break;
        read += n;
    }
    text.resize(static_cast<size_t>(read));
    return text;
}

engine::Task<std::string> QVGameFileUtils::AsyncReadFileContent(std::string filePath) {
    std::string text;
    try {
        text = SyncReadFileContent(filePath);
    } catch (const std::exception&) {
        // A failed read gives the same "" as an empty file.
        text.clear();
    }
    co_return text;
}

}  // namespace QV::NativeCore
