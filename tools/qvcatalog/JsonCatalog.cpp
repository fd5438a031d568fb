/*
 * Serialises catalog entries to text and writes that to a file atomically, turning an exception
 * from the serialiser or a failed write into false with a message.
 */
#include "tools/qvcatalog/JsonCatalog.h"

#include <stdexcept>

#include "engine/addressables/ContentCatalog.h"
#include "engine/content/AtomicFile.h"

namespace qvcatalog {

bool WriteJsonCatalog(const std::vector<engine::CatalogEntry>& entries, const std::filesystem::path& file,
                      std::string& error) {
    std::string text;
    try {
        text = engine::ContentCatalog::Write(entries);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    if (!engine::WriteFileAtomic(file, text, &error)) {
        // Keeps a more specific message from the writer if there is one.
        if (error.empty()) error = "cannot write '" + file.string() + "'";
        return false;
    }
    return true;
}

}  // namespace qvcatalog
