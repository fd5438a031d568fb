#pragma once
// Transform helpers for scripts and the character avatar: reparent and reset placement, and a depth-first
// child search by name that tests a child before its own subtree.

#include <string_view>

namespace engine {
class Node;
}

namespace QV::NR {

class FunctionUtil {
  public:
    // Both throw std::invalid_argument for a missing object (a missing-reference error to scripts).
    static void Reset(engine::Node* go, engine::Node* parent);
    static void ResetLocal(engine::Node* go, engine::Node* parent);
    // None when nothing below t is named so.
    static engine::Node* FindChildRecursion(engine::Node* t, std::string_view name);
};

}  // namespace QV::NR
