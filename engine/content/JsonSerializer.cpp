#include "engine/content/JsonSerializer.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/content/JsonNumber.h"

namespace engine::json {

namespace {

// Builds the document from the reader's events, converting numbers from their text
// (engine/content/JsonNumber.h).
class DocumentBuilder {
  public:
    explicit DocumentBuilder(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned u) { return document_.Uint(u); }
    bool Int64(int64_t i) { return document_.Int64(i); }
    bool Uint64(uint64_t u) { return document_.Uint64(u); }
    bool Double(double d) { return document_.Double(d); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return SendNumber(document_, std::string_view(text, length), error_);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    bool StartObject() { return document_.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType members) { return document_.EndObject(members); }
    bool StartArray() { return document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return document_.EndArray(elements); }

    const char* Error() const { return error_; }

  private:
    rapidjson::Document& document_;
    const char* error_ = nullptr;
};

}  // namespace

bool Parse(std::string_view text, rapidjson::Document& document, std::string* error) {
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseNanAndInfFlag;
    rapidjson::ParseResult result;
    const char* numberError = nullptr;
    // Populate keeps the document as it was unless the generator reports success.
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream memory(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        DocumentBuilder builder(target);
        rapidjson::Reader reader;
        result = reader.Parse<kFlags>(input, builder);
        numberError = builder.Error();
        return !result.IsError();
    };
    document.Populate(generate);
    if (result.IsError()) {
        if (error != nullptr) {
            *error = "JSON parse error at offset " + std::to_string(result.Offset()) + ": " +
                     (numberError != nullptr ? numberError : rapidjson::GetParseError_En(result.Code()));
        }
        return false;
    }
    return true;
}

std::string Stringify(const Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                      rapidjson::kWriteNanAndInfFlag>
        writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace engine::json
