#pragma once
// The language aids' base: fills its texts from the class-wide provider of (module id, number id) texts,
// which the owner of the language tables installs; until then the aids write empty texts.

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class RichText;
class RichWorldText;
class Text;
}  // namespace engine

namespace QV::NR {

class MultiLanguage : public engine::Component {
  public:
    using ContentAction = std::function<std::string(int moduleId, int numId)>;

    engine::Ref<engine::Text> text;
    engine::Ref<engine::RichText> textMesh;
    engine::Ref<engine::RichWorldText> textMesh3d;

    static ContentAction getContentAction;

  protected:
    // Into each present text, in the order textMesh, text, textMesh3d.
    void SetText(int moduleId, int numId);
};

}  // namespace QV::NR
