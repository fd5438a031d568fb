/*
 * Searches the parameters from back to front, so with a=1, b=2, a=3 the key "a" gives "3".
 */
#include "platform/channel/WindowsChannel.h"

namespace QV::NativeCore {

std::string WindowsChannel::GetValueByKey(const std::string& key) const {
    for (auto it = parameters.rbegin(); it != parameters.rend(); ++it)
        if (it->key == key) return it->value;
    return "";
}

}  // namespace QV::NativeCore
