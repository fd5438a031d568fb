/*
 * Reparents nodes and puts their transforms back to neutral, in world or local space, and searches
 * a subtree by name.
 */
#include "widgets/layout/FunctionUtil.h"

#include <stdexcept>

#include "engine/core/Node.h"

namespace QV::NR {

namespace {
// Both nodes are checked before anything is changed, so a failed call leaves them as they were;
// what puts the calling function's name into the message.
void Reparent(engine::Node* go, engine::Node* parent, const char* what) {
    if (go == nullptr || parent == nullptr)
        throw std::invalid_argument(std::string(what) + ": missing object");
    go->SetParent(parent, true);
}
}  // namespace

void FunctionUtil::Reset(engine::Node* go, engine::Node* parent) {
    Reparent(go, parent, "FunctionUtil.Reset");
    engine::Transform& t = go->GetTransform();
    t.SetPosition(glm::vec3(0.0f));
    t.SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    // Position and rotation are reset in world space, but scale is set locally, so a scaled parent
    // still scales the node.
    t.SetLocalScale(glm::vec3(1.0f));
}

void FunctionUtil::ResetLocal(engine::Node* go, engine::Node* parent) {
    Reparent(go, parent, "FunctionUtil.ResetLocal");
    engine::Transform& t = go->GetTransform();
    t.SetLocalPosition(glm::vec3(0.0f));
    t.SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    t.SetLocalScale(glm::vec3(1.0f));
}

engine::Node* FunctionUtil::FindChildRecursion(engine::Node* t, std::string_view name) {
    if (t == nullptr) return nullptr;
    for (engine::Node* child : t->Children()) {
        // If t holds A and then X, and A holds an X of its own, the one under A is returned,
        // because A's subtree is searched before the next child. The name of t itself is not
        // tested.
        if (child->Name() == name) return child;
        if (engine::Node* hit = FindChildRecursion(child, name)) return hit;
    }
    return nullptr;
}

}  // namespace QV::NR
