#pragma once
// The JSON content catalog: the addressable system's own catalog text (see "JSON content catalog" in
// docs/formats.md), read into a location map and written from catalog entries, and the operation that loads
// one from a file and installs it as a locator.
//
// The text comes from outside: the reader refuses oversized or deeply nested text, malformed JSON and
// anything that does not fit the format with an error, never a crash.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/addressables/CatalogEntry.h"
#include "engine/addressables/DependencyOrder.h"
#include "engine/addressables/OperationHandle.h"
#include "engine/addressables/OperationResult.h"
#include "engine/addressables/ResourceLocator.h"

namespace engine {

class ContentCatalog {
  public:
    static constexpr int kFormatVersion = 1;
    static constexpr size_t kMaxTextBytes = 64u << 20;
    // Deeper than the format ever goes (entries, an entry, a key object) with room to spare.
    static constexpr int kMaxDepth = 16;
    static constexpr size_t kMaxEntries = 1u << 20;
    // Locations per dependency chain (a bundle asset and its bundle: 2).
    static constexpr int kMaxDependencyDepth = DependencyOrder::kMaxDepth;

    // A map with that locator id, or null with the reason in error. Internal ids have their run-time
    // properties expanded; dependencies are the locations held under the dependency keys.
    static std::shared_ptr<ResourceLocationMap> Read(std::string_view text, const std::string& locatorId,
                                                     std::string* error);
    // The catalog text of the entries (keys of custom kinds are refused: std::invalid_argument).
    static std::string Write(const std::vector<CatalogEntry>& entries);
};

// What a content catalog load yields: the locator it installed.
class ContentCatalogResult : public ResultValue {
  public:
    explicit ContentCatalogResult(std::shared_ptr<IResourceLocator> locator) : locator_(std::move(locator)) {}
    const std::shared_ptr<IResourceLocator>& Locator() const { return locator_; }

  private:
    std::shared_ptr<IResourceLocator> locator_;
};

// Reads the JSON catalog file at path in the next pass and adds it as a locator whose id is the path; the
// result is a ContentCatalogResult. The operation's debug name names the path. A missing, unreadable or
// faulty file fails it with the reason, adding nothing. With autoRelease the handle is released once its
// completion callbacks have run (subscribe before the next pass).
OperationHandle LoadContentCatalogAsync(const std::string& path, bool autoRelease = false);

}  // namespace engine
