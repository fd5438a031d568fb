#pragma once
// The parsed free settings that engine::SettingsObject views point into; shared, never changed once made.

#include <rapidjson/document.h>

namespace engine::detail {

struct SettingsTree {
    rapidjson::Document document;  // a JSON object
};

}  // namespace engine::detail
