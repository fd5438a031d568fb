#include "frame/util/JsonDictionaryParser.h"

#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "engine/content/JsonNumber.h"

namespace QVFramework {

namespace {

// Builds the tree from the reader's events. The members of every open container wait on one shared stack and
// move into a container of exactly their count when it closes, so no container grows step by step. Members of
// a list wait there with an empty key.
class TreeBuilder {
  public:
    TreeBuilder() { pending_.reserve(64); }

    JsonValue root;
    bool tooDeep = false;
    std::string error;  // a number the reader accepted but no double holds

    bool Null() { return Put(nullptr); }
    bool Bool(bool value) { return Put(value); }
    bool Int(int value) { return Put(static_cast<int64_t>(value)); }
    bool Uint(unsigned value) { return Put(static_cast<int64_t>(value)); }
    bool Int64(int64_t value) { return Put(value); }
    bool Uint64(uint64_t value) {  // above the signed range only a double holds it
        if (value > static_cast<uint64_t>(INT64_MAX)) return Put(static_cast<double>(value));
        return Put(static_cast<int64_t>(value));
    }
    bool Double(double value) { return Put(value); }
    // Numbers arrive as their text, converted by the engine's shared exact reader: integers that fit stay
    // integers, everything else is read as a double, correctly rounded.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* failed = nullptr;
        if (engine::json::SendNumber(*this, std::string_view(text, length), failed)) return true;
        if (failed != nullptr) error = failed;
        return false;
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        Slot().emplace<std::string>(text, length);
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        pending_.emplace_back().key.assign(text, length);
        keyed_ = true;
        return true;
    }
    bool StartObject() { return Open(); }
    bool EndObject(rapidjson::SizeType) {
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(Close());
        std::vector<JsonDictionary::Entry> entries(std::make_move_iterator(first),
                                                   std::make_move_iterator(pending_.end()));
        pending_.erase(first, pending_.end());
        Slot().emplace<JsonDictionary>(JsonDictionary::FromEntries(std::move(entries)));
        return true;
    }
    bool StartArray() { return Open(); }
    bool EndArray(rapidjson::SizeType) {
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(Close());
        JsonList list;
        list.reserve(static_cast<size_t>(pending_.end() - first));
        for (auto it = first; it != pending_.end(); ++it) list.push_back(std::move(it->value));
        pending_.erase(first, pending_.end());
        Slot().emplace<JsonList>(std::move(list));
        return true;
    }

  private:
    // Where the value being read goes: the root, the member whose key came last, or a new list member.
    JsonValue::Data& Slot() {
        if (open_.empty()) return root.GetData();
        if (keyed_) {
            keyed_ = false;
            return pending_.back().value.GetData();
        }
        return pending_.emplace_back().value.GetData();
    }
    template <typename T>
    bool Put(T value) {
        Slot().emplace<T>(value);
        return true;
    }
    bool Open() {
        if (open_.size() >= static_cast<size_t>(kJsonMaxDepth)) {
            tooDeep = true;
            return false;
        }
        open_.push_back({pending_.size(), keyed_});
        keyed_ = false;
        return true;
    }
    // Ends the innermost container; gives where its members begin. The container is the value its parent's
    // last key waits for, if one does.
    size_t Close() {
        OpenContainer open = open_.back();
        open_.pop_back();
        keyed_ = open.parentKeyed;
        return open.first;
    }

    struct OpenContainer {
        size_t first;  // where its members begin on the pending stack
        bool parentKeyed;
    };
    std::vector<OpenContainer> open_;
    std::vector<JsonDictionary::Entry> pending_;  // members of the open containers, outermost first
    bool keyed_ = false;                          // the last key of the innermost object waits for its value
};

}  // namespace

JsonValue JsonDictionaryParser::Parse(std::string_view text) {
    // JSON has no place for a raw NUL, and the in-situ reader below would take one for the end of the text.
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (nul != nullptr) {
        throw JsonException("JSON parse error at offset " +
                            std::to_string(static_cast<const char*>(nul) - text.data()) + ": Invalid value.");
    }
    // In situ on a copy: strings are decoded where they lie and numbers read from where they lie, so the
    // reader copies nothing onto its own stack. Numbers arrive as text because RapidJSON's own conversion has
    // an undefined step for zero significands ("0e55").
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
    std::string buffer(text);
    rapidjson::InsituStringStream input(buffer.data());
    rapidjson::Reader reader;
    TreeBuilder builder;
    rapidjson::ParseResult result = reader.Parse<kFlags>(input, builder);
    if (builder.tooDeep) {
        throw JsonException("JSON nests deeper than " + std::to_string(kJsonMaxDepth) + " levels at offset " +
                            std::to_string(result.Offset()));
    }
    if (!builder.error.empty()) {
        throw JsonException("JSON parse error at offset " + std::to_string(result.Offset()) + ": " +
                            builder.error);
    }
    if (result.IsError()) {
        throw JsonException("JSON parse error at offset " + std::to_string(result.Offset()) + ": " +
                            rapidjson::GetParseError_En(result.Code()));
    }
    return std::move(builder.root);
}

}  // namespace QVFramework
