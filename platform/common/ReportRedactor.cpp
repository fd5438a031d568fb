#include "platform/common/ReportRedactor.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>

namespace QV::NativeCore {

namespace {

constexpr std::array<std::string_view, 7> kSecretKeys = {
    "qv_token", "third_token", "purchaseToken", "third_receipt", "receipt_data", "openkey", "transactionId"};

// JSON held in a string is cleaned as well; a string that is no object or array is left as it is.
bool ParseNested(std::string_view text, rapidjson::Document& doc) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || (text[start] != '{' && text[start] != '[')) return false;
    doc.Parse(text.data(), text.size());
    return !doc.HasParseError();
}

std::string Write(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void Clean(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
    if (value.IsObject()) {
        for (auto it = value.MemberBegin(); it != value.MemberEnd();) {
            if (ReportRedactor::IsSecretKey({it->name.GetString(), it->name.GetStringLength()})) {
                it = value.EraseMember(it);
            } else {
                Clean(it->value, allocator);
                ++it;
            }
        }
    } else if (value.IsArray()) {
        for (auto& item : value.GetArray()) Clean(item, allocator);
    } else if (value.IsString()) {
        rapidjson::Document nested;
        if (!ParseNested({value.GetString(), value.GetStringLength()}, nested)) return;
        Clean(nested, nested.GetAllocator());
        const std::string text = Write(nested);
        value.SetString(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
    }
}

}  // namespace

bool ReportRedactor::IsSecretKey(std::string_view key) {
    for (std::string_view secret : kSecretKeys)
        if (key == secret) return true;
    return false;
}

std::string ReportRedactor::Redact(std::string_view text) {
    if (text.empty()) return {};
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) return "<text of " + std::to_string(text.size()) + " bytes>";
    Clean(doc, doc.GetAllocator());
    return Write(doc);
}

}  // namespace QV::NativeCore
