/*
 * Carries a catalog through three timed stages: JSON file to entries, entries to binary file, and
 * binary file to a locator map. Each stage uses the result of the one before, so the first failure
 * is logged and ends the run. The files are named relative to the working folder.
 */
#include "assets/assetstools/CatalogLoaderTester.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assets/assetstools/BinaryReader.h"
#include "assets/assetstools/BinaryWriter.h"
#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/addressables/CatalogEntry.h"
#include "engine/addressables/ContentCatalog.h"
#include "engine/content/AtomicFile.h"
#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"

namespace QV::Asset::CatalogUtility {

namespace {

constexpr const char* kJsonCatalog = "catalog_server.json";
constexpr const char* kBinaryCatalog = "custom_catalog.bytes";

// Starts when it is constructed, so where it is declared decides what gets timed. The steady clock
// does not jump when the system time is set.
class Stopwatch {
  public:
    int64_t ElapsedMilliseconds() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start_)
            .count();
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void LogTime(const char* format, const Stopwatch& watch) {
    engine::Log::Info(QVFramework::QVUtility::Format(format, watch.ElapsedMilliseconds()));
}

}  // namespace

bool CatalogLoaderTester::DoSerializeTest() {
    Stopwatch read;
    const std::optional<std::string> text = engine::ReadFile(kJsonCatalog);
    if (!text) {
        engine::Log::Error(std::string("[CatalogLoaderTester] cannot read ") + kJsonCatalog);
        return false;
    }
    std::string error;
    const auto locator = engine::ContentCatalog::Read(*text, kJsonCatalog, &error);
    if (!locator) {
        engine::Log::Error(std::string("[CatalogLoaderTester] ") + kJsonCatalog + ": " + error);
        return false;
    }
    std::vector<engine::CatalogEntry> entries;
    // Makes one entry for each pair of key and location. A location listed under two keys yields
    // two entries, both carrying its primary key alone.
    for (const engine::ResourceKey& key : locator->Keys()) {
        const auto locations = locator->Find(key);
        for (const engine::LocationPtr& location : *locations) {
            engine::CatalogEntry entry;
            entry.resourceType = location->ResourceType();
            entry.internalId = location->InternalId();
            entry.providerId = location->ProviderId();
            entry.keys = {location->PrimaryKey()};
            // A location holds its dependencies as locations, while an entry names them by key, so
            // each is reduced to its primary key.
            for (const engine::LocationPtr& dependency : location->Dependencies())
                entry.dependencies.emplace_back(dependency->PrimaryKey());
            entry.data = location->Data();
            entries.push_back(std::move(entry));
        }
    }
    // Covers the conversion into entries as well as the reading and parsing.
    LogTime("Read original used time {0} ms", read);

    Stopwatch write;
    BinaryWriter writer;
    try {
        // The serializer reports bad input by throwing, which is turned into a log line and false
        // here. It also alters entries, which are not used again.
        CustomCatalogSerializer::CustomSerializeToStream(entries, writer);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("[CatalogLoaderTester] ") + e.what());
        return false;
    }
    // Reached only with a complete catalog in memory, so a failed serialization leaves an existing
    // file untouched.
    if (!engine::WriteFileAtomic(kBinaryCatalog, writer.Bytes(), &error)) {
        engine::Log::Error(std::string("[CatalogLoaderTester] cannot write ") + kBinaryCatalog + ": " +
                           error);
        return false;
    }
    LogTime("Write file used time {0} ms", write);

    Stopwatch readBack;
    // Read from disk again instead of taking the writer's bytes, so the time includes the file
    // access.
    const std::optional<std::string> bytes = engine::ReadFile(kBinaryCatalog);
    if (!bytes) {
        engine::Log::Error(std::string("[CatalogLoaderTester] cannot read ") + kBinaryCatalog);
        return false;
    }
    // The reader only views bytes, so that string has to stay in place until the deserializer is
    // done.
    BinaryReader reader(*bytes);
    // A map that is not null counts as success. Its contents are not compared with the entries.
    if (!CustomCatalogSerializer::CustomDeserializeStream(reader, &error)) {
        engine::Log::Error(std::string("[CatalogLoaderTester] ") + kBinaryCatalog + ": " + error);
        return false;
    }
    LogTime("Read file used time {0} ms", readBack);
    return true;
}

}  // namespace QV::Asset::CatalogUtility
