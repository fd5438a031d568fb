#pragma once
// The stand-in's JSON script (docs/formats.md, "Native SDK stand-in script"): replies per asynchronous
// function, callFunc answers and the device class's static results. A malformed script is refused as a
// whole, naming the position: "line L, column C: what" (the column counts bytes from 1).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/standin/SdkStandIn.h"

namespace standin {

class StandInScript {
  public:
    // None when the text is not such a script; error then holds "line L, column C: what".
    static std::optional<Script> Parse(std::string_view text, std::string* error);
    // The same for a file; the error starts with the file's path ("FILE: line 3, column 14: ...", or "FILE:
    // cannot be read").
    static std::optional<Script> ReadFile(const std::filesystem::path& file, std::string* error);
};

}  // namespace standin
