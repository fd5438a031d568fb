/*
 * Converts between JSON text and RapidJSON values, without recursion in either direction and with
 * the same bound on nesting. Parse runs RapidJSON's iterative reader into DocumentBuilder, which
 * passes the events on to the target document, converts number text and counts the depth.
 * Stringify walks a value with its own stack and writes it without whitespace. The Ref<Object>
 * converter hands over to the node or asset converter, chosen by the object's dynamic type when
 * writing and by the JSON's shape when reading.
 */
#include "engine/content/JsonSerializer.h"

#include <vector>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/content/JsonNumber.h"
#include "engine/core/Node.h"

namespace engine::json {

namespace {

// Builds the document from the reader's events, converting numbers from their text
// (engine/content/JsonNumber.h).
class DocumentBuilder {
  public:
    explicit DocumentBuilder(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    // The flags in Parse send numbers to RawNumber instead, but the reader's templates need these
    // handlers in order to compile.
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned u) { return document_.Uint(u); }
    bool Int64(int64_t i) { return document_.Int64(i); }
    bool Uint64(uint64_t u) { return document_.Uint64(u); }
    bool Double(double d) { return document_.Double(d); }
    // The text is converted at once and not kept, so the copy flag has no use. Returning false
    // stops the reader, and error_ then holds the reason.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return SendNumber(document_, std::string_view(text, length), error_);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    // Open comes first, so the document never receives the start of a container that is refused.
    // Each accepted start is matched by the decrement in EndObject or EndArray.
    bool StartObject() { return Open() && document_.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType members) {
        --depth_;
        return document_.EndObject(members);
    }
    bool StartArray() { return Open() && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return document_.EndArray(elements);
    }

    const char* Error() const { return error_; }

  private:
    bool Open() {
        static_assert(kMaxDepth == 512, "the refusal below names the bound");
        if (depth_ >= kMaxDepth) {
            error_ = "Nested deeper than 512 levels.";
            return false;
        }
        ++depth_;
        return true;
    }

    rapidjson::Document& document_;
    const char* error_ = nullptr;
    int depth_ = 0;  // arrays and objects open around the next value
};

using CompactWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                        rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// Expects a value that is neither array nor object; what gets past the switch is a number.
bool WriteScalar(const Value& value, CompactWriter& writer) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            return writer.Null();
        case rapidjson::kFalseType:
            return writer.Bool(false);
        case rapidjson::kTrueType:
            return writer.Bool(true);
        case rapidjson::kStringType:
            return writer.String(value.GetString(), value.GetStringLength());
        default:
            break;
    }
    // In Value::Accept's order, so the text is the one it would write.
    if (value.IsDouble()) return writer.Double(value.GetDouble());
    // One integer can pass several of these tests, so the order decides. 5 is written as Int,
    // 3000000000 fails IsInt and goes to Uint, and -3000000000 reaches Int64. Only values above
    // the int64 range are left for the last line.
    if (value.IsInt()) return writer.Int(value.GetInt());
    if (value.IsUint()) return writer.Uint(value.GetUint());
    if (value.IsInt64()) return writer.Int64(value.GetInt64());
    return writer.Uint64(value.GetUint64());
}

// Value::Accept without recursion: the open arrays and objects are kept on a stack of our own.
bool Write(const Value& root, CompactWriter& writer) {
    struct Open {
        const Value* container;
        rapidjson::SizeType next;  // the member or element written next
    };
    std::vector<Open> open;
    const Value* value = &root;
    // Each pass writes the pending value, if there is one, then takes the next child of the
    // innermost open container or closes it. For [1,[2]] it opens the outer array, writes 1, opens
    // the inner one, writes 2, then closes the inner and the outer.
    for (;;) {
        if (value != nullptr) {
            if (value->IsObject() || value->IsArray()) {
                // Tested before the push, so 512 nested containers pass and the 513th is refused,
                // as in DocumentBuilder.
                if (open.size() >= static_cast<size_t>(kMaxDepth)) return false;
                if (!(value->IsObject() ? writer.StartObject() : writer.StartArray())) return false;
                open.push_back({value, 0});
            } else if (!WriteScalar(*value, writer)) {
                return false;
            }
            value = nullptr;
        }
        if (open.empty()) return true;
        // Fetched anew on each pass, because push_back may move the stack's elements and leave an
        // older reference dangling.
        Open& top = open.back();
        if (top.container->IsObject()) {
            if (top.next < top.container->MemberCount()) {
                // The index advances before the member's value is visited, so the walk resumes at
                // the following member once a nested container closes.
                const auto& member = top.container->MemberBegin()[top.next++];
                if (!writer.Key(member.name.GetString(), member.name.GetStringLength())) return false;
                value = &member.value;
                continue;
            }
            if (!writer.EndObject(top.container->MemberCount())) return false;
        } else {
            if (top.next < top.container->Size()) {
                value = &(*top.container)[top.next++];
                continue;
            }
            if (!writer.EndArray(top.container->Size())) return false;
        }
        open.pop_back();
    }
}

}  // namespace

bool Parse(std::string_view text, rapidjson::Document& document, std::string* error) {
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseNanAndInfFlag;
    rapidjson::ParseResult result;
    const char* numberError = nullptr;
    // Populate keeps the document as it was unless the generator reports success.
    auto generate = [&](rapidjson::Document& target) {
        // The stream is bounded by the size, so text needs no terminating zero. The encoded stream
        // around it skips a UTF-8 byte order mark.
        rapidjson::MemoryStream memory(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        DocumentBuilder builder(target);
        rapidjson::Reader reader;
        result = reader.Parse<kFlags>(input, builder);
        // Copied out because the builder ends with this lambda; the message is a constant string
        // and outlives it.
        numberError = builder.Error();
        return !result.IsError();
    };
    document.Populate(generate);
    if (result.IsError()) {
        // When the builder stops the reader, the reader's own code says only that parsing was
        // terminated, so the builder's message takes precedence.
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
    CompactWriter writer(buffer);
    // Only a value built in code can nest this deep; text written from it could not be read back.
    if (!Write(value, writer)) return std::string();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// An object that is neither a node nor an asset is written as null, and so reads back as an empty
// reference.
Value Converter<Ref<Object>>::Write(const Ref<Object>& value, Allocator& allocator) {
    if (auto* node = dynamic_cast<Node*>(value.Get())) return Converter<Ref<Node>>::Write(node, allocator);
    if (auto* asset = dynamic_cast<Asset*>(value.Get()))
        return Converter<Ref<Asset>>::Write(asset, allocator);
    return Value(rapidjson::kNullType);
}

bool Converter<Ref<Object>>::Read(const Value& json, Ref<Object>& out, std::string* error) {
    if (json.IsNull()) {
        out.Reset();
        return true;
    }
    // The "asset" member decides, so JSON that also has "node" is read as an asset. In both
    // branches out is assigned only after the inner read succeeds, so a failure leaves it
    // unchanged.
    if (Find(json, "asset") != nullptr) {
        Ref<Asset> asset;
        if (!Converter<Ref<Asset>>::Read(json, asset, error)) return false;
        out = Ref<Object>(asset.Get());
        return true;
    }
    Ref<Node> node;
    // Any other JSON lands here, whatever its shape, so a failure is reported with all the
    // accepted forms instead of the node converter's own message.
    if (!Converter<Ref<Node>>::Read(json, node, error))
        return detail::Fail(error, "expected {\"node\": path}, {\"asset\": name} or null");
    out = Ref<Object>(node.Get());
    return true;
}

}  // namespace engine::json
