#include "platform/common/ReportRedactor.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace QV::NativeCore {

namespace {

constexpr std::array<std::string_view, 7> kSecretKeys = {
    "qv_token", "third_token", "purchaseToken", "third_receipt", "receipt_data", "openkey", "transactionId"};

using Output = rapidjson::Writer<rapidjson::StringBuffer>;

bool RedactInto(std::string_view text, Output& out);

// JSON held in a string is cleaned as well; a string that is no object or array is left as it is.
bool RedactNested(std::string_view text, std::string& cleaned) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || (text[start] != '{' && text[start] != '[')) return false;
    rapidjson::StringBuffer buffer;
    Output out(buffer);
    if (!RedactInto(text, out)) return false;
    cleaned.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

// Passes the parse straight to the writer, leaving out every member under a secret key (its value
// whole) and cleaning JSON held in strings: the text a parse, a clean-up and a write of the document give,
// without building the document.
class Cleaner : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Cleaner> {
  public:
    explicit Cleaner(Output& out) : out_(out) {}

    bool Null() { return Skipped() || out_.Null(); }
    bool Bool(bool b) { return Skipped() || out_.Bool(b); }
    bool Int(int i) { return Skipped() || out_.Int(i); }
    bool Uint(unsigned u) { return Skipped() || out_.Uint(u); }
    bool Int64(int64_t i) { return Skipped() || out_.Int64(i); }
    bool Uint64(uint64_t u) { return Skipped() || out_.Uint64(u); }
    bool Double(double d) { return Skipped() || out_.Double(d); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (Skipped()) return true;
        if (RedactNested({text, length}, nested_))
            return out_.String(nested_.data(), static_cast<rapidjson::SizeType>(nested_.size()));
        return out_.String(text, length);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (skipDepth_ > 0) return true;
        if (ReportRedactor::IsSecretKey({text, length})) {
            skipValue_ = true;
            return true;
        }
        return out_.Key(text, length);
    }
    bool StartObject() { return Opened() || out_.StartObject(); }
    bool EndObject(rapidjson::SizeType) { return Closed() || out_.EndObject(); }
    bool StartArray() { return Opened() || out_.StartArray(); }
    bool EndArray(rapidjson::SizeType) { return Closed() || out_.EndArray(); }

  private:
    // A scalar inside a value left out, or the value of a secret key itself.
    bool Skipped() { return skipDepth_ > 0 || std::exchange(skipValue_, false); }
    bool Opened() {
        if (skipDepth_ == 0 && !std::exchange(skipValue_, false)) return false;
        ++skipDepth_;
        return true;
    }
    bool Closed() {
        if (skipDepth_ == 0) return false;
        --skipDepth_;
        return true;
    }

    Output& out_;
    int skipDepth_ = 0;       // levels of the value left out that are open
    bool skipValue_ = false;  // the next value is a secret key's
    std::string nested_;
};

bool RedactInto(std::string_view text, Output& out) {
    rapidjson::MemoryStream memory(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    Cleaner cleaner(out);
    rapidjson::Reader reader;
    return !reader.Parse<rapidjson::kParseDefaultFlags>(input, cleaner).IsError();
}

}  // namespace

bool ReportRedactor::IsSecretKey(std::string_view key) {
    for (std::string_view secret : kSecretKeys)
        if (key == secret) return true;
    return false;
}

bool ReportRedactor::RedactValue(std::string_view text, std::string& cleaned) {
    return RedactNested(text, cleaned);
}

std::string ReportRedactor::Redact(std::string_view text) {
    if (text.empty()) return {};
    rapidjson::StringBuffer buffer;
    Output out(buffer);
    if (!RedactInto(text, out)) return "<text of " + std::to_string(text.size()) + " bytes>";
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace QV::NativeCore
