/*
 * Turns text into a rapidjson document and a value back into compact text. Both directions allow
 * NaN and infinity, so what Stringify writes for such numbers can be parsed again.
 */
#include "engine/JsonSerializer.h"

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engine::json {

bool Parse(std::string_view text, rapidjson::Document& document, std::string* error) {
    // Iterative parsing keeps deeply nested input from using up the call stack, and full precision
    // trades some speed for correctly rounded doubles.
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag | rapidjson::kParseNanAndInfFlag;
    document.Parse<kFlags>(text.data(), text.size());
    if (document.HasParseError()) {
        if (error != nullptr) {
            *error = "JSON parse error at offset " + std::to_string(document.GetErrorOffset()) + ": " +
                     rapidjson::GetParseError_En(document.GetParseError());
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
