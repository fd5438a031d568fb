#pragma once
// Fills its texts once, before its first frame, with the provider's text of (moduleId, numId).

#include "engine/core/Describe.h"
#include "widgets/aid/MultiLanguage.h"

namespace QV::NR {

class MultiLanguageAid : public MultiLanguage {
  public:
    int moduleId = 0;
    int numId = 0;

    void OnStart() override { SetText(moduleId, numId); }
};

QV_DESCRIBE(MultiLanguageAid, text, textMesh, textMesh3d, moduleId, numId)

}  // namespace QV::NR
