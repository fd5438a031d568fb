// Feeds arbitrary text to the dictionary parser and the JSON front end. Whatever parses is written back and
// must parse again into the same text; whatever does not must fail with the front end's exception.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Log.h"
#include "frame/foundation/StageworkException.h"
#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/QVUtilityJson.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace QVFramework;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    bool parsed = false;
    try {
        JsonValue tree = JsonDictionaryParser::Parse(text);
        parsed = true;
        const std::string written = QVUtility::Json::ToJson(tree);
        const std::string again = QVUtility::Json::ToJson(JsonDictionaryParser::Parse(written));
        if (written != again) __builtin_trap();
    } catch (const JsonException&) {
        if (parsed) __builtin_trap();  // our own output must always parse
    }

    try {
        JsonDictionary dictionary = QVUtility::Json::ToObject<JsonDictionary>(text);
        (void)dictionary;
    } catch (const StageworkException&) {
    }
    return 0;
}
