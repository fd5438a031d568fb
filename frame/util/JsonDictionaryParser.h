#pragma once
// The minimal dictionary parser: a JSON text into the value tree of JsonValue.h.

#include <string_view>

#include "frame/util/JsonValue.h"

namespace QVFramework {

class JsonDictionaryParser {
  public:
    // The tree of a whole JSON text (any root). Integers that fit 64 bits stay integers, other numbers become
    // doubles (correctly rounded); a repeated key keeps its first place and its last value. Throws
    // JsonException when the text is not strict JSON (no NaN, no comments) or nests deeper than
    // kJsonMaxDepth; the parse is iterative, so depth never costs stack.
    static JsonValue Parse(std::string_view text);
};

}  // namespace QVFramework
