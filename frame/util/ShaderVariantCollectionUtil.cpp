/*
 * Turns a slash-separated path into a lower-case file name without spaces.
 */
#include "frame/util/ShaderVariantCollectionUtil.h"

#include <algorithm>

std::string ShaderVariantCollectionUtil::GetLegalFileName(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Only the last dot cuts: "a/My Fx.v2.shader" gives "my_fx.v2", and ".shader" gives an empty
    // name.
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    std::string legal(name);
    std::replace(legal.begin(), legal.end(), ' ', '_');
    for (char& c : legal)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return legal;
}
