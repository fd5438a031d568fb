#pragma once
// Attach points of an object template: the active transforms at and below the component whose names begin
// with a prefix, collected once when the component is created. Transforms cross as their nodes.

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Describe.h"
#include "engine/core/Object.h"

namespace engine {
class Node;
}

namespace QV::NR {

class TransformFinder : public engine::Component {
  public:
    bool autoFind = true;
    std::string autoFindPrefix = "S_";

    // In hierarchy order, the component's own object first when it matches.
    std::vector<engine::Node*> Results() const;
    // None when index is negative or not below the count (or the point was destroyed).
    engine::Node* GetTransform(int index) const;

    void OnCreate() override;

  private:
    void Collect(engine::Node* node);

    std::vector<engine::Ref<engine::Node>> m_Results;
};

QV_DESCRIBE(TransformFinder, autoFind, autoFindPrefix)

}  // namespace QV::NR
