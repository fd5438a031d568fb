#pragma once

#include <string>
#include <string_view>

class ShaderVariantCollectionUtil {
  public:
    // The file name of path without its extension, spaces turned into "_", lower-cased.
    static std::string GetLegalFileName(std::string_view path);
};
