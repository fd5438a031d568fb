#pragma once
// The component of the first scene that delivers the addressable completions once per frame; it survives
// scene loads.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace QV {

class AddressablesUpdate : public engine::Component {
  public:
    void OnCreate() override;
    void OnUpdate() override;
};

QV_DESCRIBE_EMPTY(AddressablesUpdate)

}  // namespace QV
