/*
 * Turns peer text into typed values or short copies, answering unusable input with an empty
 * optional or a null pointer. ParsePeerObject narrows ParsePeerJson's tree to a dictionary, and
 * the member readers then look up one key and test its kind.
 */
#include "net/detail/PeerInput.h"

#include <exception>
#include <limits>

#include "frame/util/JsonDictionaryParser.h"
#include "frame/util/QVUtilityJson.h"

namespace QV::WNet::detail {

using QVFramework::JsonDictionary;
using QVFramework::JsonList;
using QVFramework::JsonValue;

std::string PeerText(std::string_view text) {
    if (text.size() <= kPeerTextLimit) return std::string(text);
    // text[cut] is the first byte left out. If a three-byte character fills 4094 to 4096, cut
    // steps back from 4096 to 4094 and bytes 0 to 4093 are kept.
    std::size_t cut = kPeerTextLimit;
    // Back to the start of a character: at most three continuation bytes (10xxxxxx) in a row.
    for (int i = 0; i < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i) --cut;
    std::string kept(text.substr(0, cut));
    kept += " ... (" + std::to_string(text.size()) + " bytes in all)";
    return kept;
}

std::optional<JsonValue> ParsePeerJson(std::string_view text, std::string* error) {
    try {
        return QVFramework::JsonDictionaryParser::Parse(text);
    } catch (const std::exception& e) {
        if (error != nullptr) *error = e.what();
        return std::nullopt;
    }
}

std::optional<JsonDictionary> ParsePeerObject(std::string_view text, std::string* error) {
    std::optional<JsonValue> root = ParsePeerJson(text, error);
    if (!root) return std::nullopt;
    JsonDictionary* object = root->Get<JsonDictionary>();
    if (object == nullptr) {
        if (error != nullptr)
            *error = std::string("the JSON root is a ") + root->KindName() + ", not an object";
        return std::nullopt;
    }
    // The local root is about to be destroyed, so its dictionary is moved out instead of copied.
    return std::move(*object);
}

std::optional<std::int64_t> Int64Member(const JsonDictionary& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    const std::int64_t* number = value != nullptr ? value->Get<std::int64_t>() : nullptr;
    if (number == nullptr) return std::nullopt;
    return *number;
}

std::optional<std::int32_t> Int32Member(const JsonDictionary& object, std::string_view key) {
    const std::optional<std::int64_t> number = Int64Member(object, key);
    // The range is tested before the cast: 2147483648 gives none instead of a different 32-bit
    // number.
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

// The pointer leads into the caller's dictionary and must not outlive it; the same holds for
// ListMember and ObjectMember.
const std::string* TextMember(const JsonDictionary& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value != nullptr ? value->Get<std::string>() : nullptr;
}

const JsonList* ListMember(const JsonDictionary& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value != nullptr ? value->Get<JsonList>() : nullptr;
}

const JsonDictionary* ObjectMember(const JsonDictionary& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value != nullptr ? value->Get<JsonDictionary>() : nullptr;
}

std::string ValueText(const JsonValue& value) {
    // Text is returned bare, because ToJson would add quotes and escapes.
    if (const std::string* text = value.Get<std::string>()) return *text;
    return QVFramework::QVUtility::Json::ToJson(value);
}

}  // namespace QV::WNet::detail
