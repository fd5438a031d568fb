/*
 * Resets the member that the current type does not use; the type itself stays, so repeated calls
 * change nothing more.
 */
#include "frame/script/ScriptReference.h"

namespace QV::UIFramework {

void ScriptReference::Clear() {
    switch (type_) {
        case ScriptReferenceType::Filename:
            text_.Reset();
            break;
        case ScriptReferenceType::TextAsset:
            filename_.clear();
            break;
        case ScriptReferenceType::ManualName:
            break;
    }
}

}  // namespace QV::UIFramework
