// Feeds arbitrary text to the engine's JSON parse. Whatever parses is written back and must parse again
// into the same text; a refusal always says why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/content/JsonSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    rapidjson::Document document;
    std::string error;
    if (!engine::json::Parse(text, document, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const std::string written = engine::json::Stringify(document);
    rapidjson::Document again;
    if (!engine::json::Parse(written, again, &error)) __builtin_trap();  // our own output always parses
    if (engine::json::Stringify(again) != written) __builtin_trap();
    return 0;
}
