#include "frame/util/JsonHelper.h"

#include <iterator>
#include <string>

#include "frame/util/JsonDictionaryParser.h"

namespace QVFramework {

namespace {

void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// UTF-16 after its byte-order mark, to UTF-8; a broken surrogate or an odd last byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) {
        auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        return static_cast<uint32_t>((hi << 8) | lo);
    };
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        uint32_t code = unit(i);
        if (code >= 0xD800 && code <= 0xDBFF && i + 3 < bytes.size()) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, (code >= 0xD800 && code <= 0xDFFF) ? 0xFFFD : code);
    }
    if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
    return out;
}

// The text of a file's bytes: UTF-8 unless a byte-order mark says UTF-16; the mark itself is dropped.
std::string DecodeText(std::string bytes) {
    std::string_view view(bytes);
    if (view.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
    if (view.starts_with("\xFF\xFE")) return Utf16ToUtf8(view.substr(2), false);
    if (view.starts_with("\xFE\xFF")) return Utf16ToUtf8(view.substr(2), true);
    return bytes;
}

}  // namespace

std::string JsonHelper::ToJson(const JsonSource& obj) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    obj.write(writer, obj.object);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void JsonHelper::ToObject(std::string_view json, const JsonTarget& target) {
    Read(json, target, JsonKeyMode::Text);
}

void JsonHelper::ToObjectBeta(std::string_view json, const JsonTarget& target) {
    Read(json, target, JsonKeyMode::Convert);
}

void JsonHelper::ToObject(std::unique_ptr<std::istream> stream, const JsonTarget& target) {
    std::string bytes;
    if (stream) {
        bytes.assign(std::istreambuf_iterator<char>(*stream), std::istreambuf_iterator<char>());
        if (stream->bad()) throw std::ios_base::failure("The stream could not be read.");
    }
    stream.reset();  // closes it before the text is parsed
    ToObject(DecodeText(std::move(bytes)), target);
}

void JsonHelper::Read(std::string_view json, const JsonTarget& target, JsonKeyMode mode) {
    // One parse for every target, so every read has the same numbers and the same depth limit.
    JsonValue root = JsonDictionaryParser::Parse(json);
    if (target.dictionary == nullptr) {
        target.read(root, target.object, mode);
        return;
    }
    if (root.IsNull()) {
        target.dictionary->Clear();
        return;
    }
    root.As<JsonDictionary>();  // a list or a single value is an invalid cast
    *target.dictionary = std::move(*root.Get<JsonDictionary>());
}

}  // namespace QVFramework
