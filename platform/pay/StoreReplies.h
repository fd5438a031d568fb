#pragma once
// What the stores share to read native and pay-server replies and to name a purchase in their reports.

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

namespace QV::NativeCore::detail {

// "orderId->O,productId->P", the tail of the stores' StartPay reports.
inline std::string PurchaseIds(const std::string& orderId, const std::string& productId) {
    return "orderId->" + orderId + ",productId->" + productId;
}

// The member of an object; null when there is none or the value is no object.
inline const rapidjson::Value* MemberOf(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    const auto found = object.FindMember(key);
    return found != object.MemberEnd() ? &found->value : nullptr;
}

// A text member; "" when absent or of another type.
inline std::string TextOf(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = MemberOf(object, key);
    return value && value->IsString() ? value->GetString() : "";
}

// A whole-number member; 0 when absent or of another type.
inline int64_t IntOf(const rapidjson::Value& object, const char* key) {
    const rapidjson::Value* value = MemberOf(object, key);
    return value && value->IsInt64() ? value->GetInt64() : 0;
}

}  // namespace QV::NativeCore::detail
