#pragma once
// The reply envelope the native side writes: {"method": bus event, "argsJson": {"statusCode", "data",
// "message"}}, "data" being itself a JSON text carried as a string. Read and written with the record JSON
// reader's rules (QVUtility::Json): a member the record lacks, or a value of the wrong kind, is unreadable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Describe.h"

namespace QV::NativeCore {

struct ArgsJsonEntity {
    int32_t statusCode = 0;  // NativeErrorCode; 0 is success
    std::optional<std::string> data;
    std::optional<std::string> message;

    // From a reply text, as the implicit conversion of the design reads it. Throws StageworkException
    // ("Can not convert to object with exception '...'.") when the text cannot be read; "null" gives none.
    static std::optional<ArgsJsonEntity> FromJson(std::string_view text);
    // Compact, with the keys "statusCode", "data" and "message" in that order, a missing text as null: what
    // every handler of a native reply receives.
    std::string ToJson() const;
};

struct EventEntity {
    std::optional<ArgsJsonEntity> argsJson;  // none until read or set
    std::optional<std::string> method;

    // From a native message. Throws like ArgsJsonEntity::FromJson; "null" gives none.
    static std::optional<EventEntity> FromJson(std::string_view text);
    std::string ToJson() const;
};

QV_DESCRIBE(ArgsJsonEntity, statusCode, data, message)
QV_DESCRIBE(EventEntity, argsJson, method)

}  // namespace QV::NativeCore
