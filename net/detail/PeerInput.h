#pragma once
// What every part of the connection library does with input from a peer (gateway, log service, DNS
// services, login centre): JSON is read by one bounded, iterative parse, and text copied into an error, a
// console line or a log record is kept to a size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frame/util/JsonValue.h"

namespace QV::WNet::detail {

// Peer text longer than this is cut before it is copied anywhere.
inline constexpr std::size_t kPeerTextLimit = 4096;

// The text as it may be copied: unchanged up to kPeerTextLimit bytes; longer, its first bytes (never half
// a UTF-8 character) followed by " ... (N bytes in all)".
std::string PeerText(std::string_view text);

// The JSON text as a value tree; none with the reason in `error` when it is not strict JSON or nests deeper
// than QVFramework::kJsonMaxDepth. The parse is iterative: depth costs no stack.
std::optional<QVFramework::JsonValue> ParsePeerJson(std::string_view text, std::string* error = nullptr);
// The same, when the root is an object; none for any other root.
std::optional<QVFramework::JsonDictionary> ParsePeerObject(std::string_view text,
                                                           std::string* error = nullptr);

// Typed member reads; none when the key is absent or holds another kind.
std::optional<std::int64_t> Int64Member(const QVFramework::JsonDictionary& object, std::string_view key);
// Only integers in the signed 32-bit range.
std::optional<std::int32_t> Int32Member(const QVFramework::JsonDictionary& object, std::string_view key);
const std::string* TextMember(const QVFramework::JsonDictionary& object, std::string_view key);
const QVFramework::JsonList* ListMember(const QVFramework::JsonDictionary& object, std::string_view key);
const QVFramework::JsonDictionary* ObjectMember(const QVFramework::JsonDictionary& object,
                                                std::string_view key);

// A text as it is; any other value as its JSON text.
std::string ValueText(const QVFramework::JsonValue& value);

}  // namespace QV::WNet::detail
