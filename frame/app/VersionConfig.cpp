/*
 * Builds the JSON from the fields listed in the header's QV_DESCRIBE.
 */
#include "frame/app/VersionConfig.h"

#include "engine/content/JsonSerializer.h"

namespace QV {

std::string VersionConfig::ToJson() const {
    return engine::JsonSerializer::ToJson(*this);
}

}  // namespace QV
