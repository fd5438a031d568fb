#pragma once
// Fills every "{ByteLength}" of a text with the byte count of an input field's current text (1 per UTF-16
// unit below 128, 2 per other unit).

#include <string>

#include "engine/core/Describe.h"
#include "engine/core/Object.h"
#include "ui/page/TextFilter.h"

namespace engine {
class RichInputField;
}

namespace QV::NR {

class TextFilterByteLength : public TextFilter {
  public:
    engine::Ref<engine::RichInputField> text;  // without one the input comes back unchanged

    std::string Filter(const std::string& input) override;
};

QV_DESCRIBE(TextFilterByteLength, text)

}  // namespace QV::NR
