#pragma once
// The channel file of a desktop build ("windows_channel.json" in the streaming-assets folder;
// docs/formats.md): a description the client carries and the parameters it looks up by key.

#include <string>
#include <vector>

#include "engine/core/Describe.h"

namespace QV::NativeCore {

struct WindowsParameters {
    std::string custom_field;
    std::string key;
    std::string value;
    bool hidden = false;
    std::string type;
    std::string label;
    std::string desc;
    std::string options;
};
QV_DESCRIBE(WindowsParameters, custom_field, key, value, hidden, type, label, desc, options)

struct WindowsChannel {
    std::string ext;
    std::string version;
    std::string group;
    std::string name;
    std::vector<WindowsParameters> parameters;

    // The value of the last parameter under the key (exact comparison); "" when there is none.
    std::string GetValueByKey(const std::string& key) const;
};
QV_DESCRIBE(WindowsChannel, ext, version, group, name, parameters)

}  // namespace QV::NativeCore
