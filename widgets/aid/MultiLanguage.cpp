/*
 * Asks the installed provider for one text and writes the same string into each text target that
 * is present.
 */
#include "widgets/aid/MultiLanguage.h"

#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"

namespace QV::NR {

MultiLanguage::ContentAction MultiLanguage::getContentAction;

void MultiLanguage::SetText(int moduleId, int numId) {
    // Calling an empty std::function would throw std::bad_function_call.
    const std::string s = getContentAction ? getContentAction(moduleId, numId) : std::string();
    if (engine::RichText* t = textMesh.Get()) t->SetText(s);
    if (engine::Text* t = text.Get()) t->SetText(s);
    if (engine::RichWorldText* t = textMesh3d.Get()) t->SetText(s);
}

}  // namespace QV::NR
