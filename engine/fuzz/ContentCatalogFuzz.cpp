// Feeds arbitrary text to the JSON content catalog reader; whatever reads is walked whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/addressables/ContentCatalog.h"
#include "engine/core/Log.h"

// Console logging goes off once at start-up; each input is then read as a catalog, and a broken
// promise of the reader traps so that libFuzzer reports a crash.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Borrows the fuzzer's bytes, which have no terminating zero; only size bounds them.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto map = engine::ContentCatalog::Read(text, "fuzz", &error);
    if (!map) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (const engine::ResourceKey& key : map->Keys()) {
        // A listed key that cannot be found means Keys and Find disagree.
        const auto locations = map->Find(key);
        if (!locations) __builtin_trap();
        for (const engine::LocationPtr& location : *locations) {
            if (!location || location->PrimaryKey().empty() || location->ResourceType() == nullptr)
                __builtin_trap();
            // Dependencies are checked one level deep, not followed, so a cycle cannot hang the
            // walk.
            for (const engine::LocationPtr& dependency : location->Dependencies())
                if (!dependency) __builtin_trap();
        }
    }
    return 0;
}
