#pragma once
// A version record with its JSON form.

#include <string>

#include "engine/core/Describe.h"

namespace QV {

class VersionConfig {
  public:
    std::string version;
    std::string abConfigMd5;

    // The record as a JSON object, field names as keys.
    std::string ToJson() const;
};

QV_DESCRIBE(VersionConfig, version, abConfigMd5)

}  // namespace QV
