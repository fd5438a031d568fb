#pragma once
// qvcatalog json TREE OUTDIR: the same bundles, with the addressable system's JSON content catalog
// OUTDIR/catalog.json in place of the binary one (see "JSON content catalog" in docs/formats.md).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/addressables/CatalogEntry.h"

namespace qvcatalog {

inline constexpr std::string_view kJsonCatalogName = "catalog.json";

// Written atomically; false with the reason when the entries cannot be written or the file not made.
bool WriteJsonCatalog(const std::vector<engine::CatalogEntry>& entries, const std::filesystem::path& file,
                      std::string& error);

}  // namespace qvcatalog
