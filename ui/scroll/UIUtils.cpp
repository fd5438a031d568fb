/*
 * Hides an object by overwriting its local position; the node overload forwards to the transform
 * one.
 */
#include "ui/scroll/UIUtils.h"

#include "engine/core/Node.h"
#include "engine/core/Transform.h"

namespace QV::UIFramework {

void UIUtils::SetActive(engine::Node* obj, bool isActive) {
    if (obj == nullptr || obj->IsDestroyed()) return;
    SetActive(&obj->GetTransform(), isActive);
}

void UIUtils::SetActive(engine::Transform* objTrans, bool isActive) {
    if (isActive || objTrans == nullptr || objTrans->GetNode() == nullptr ||
        objTrans->GetNode()->IsDestroyed())
        return;
    // The old position is not kept, so showing the object again needs a new placement.
    objTrans->SetLocalPosition(outRangePos);
}

}  // namespace QV::UIFramework
