#pragma once
// A component that takes a base sorting order and sets the orders of what it governs.

namespace QV::UIFramework {

class ISortingOrderModifier {
  public:
    virtual ~ISortingOrderModifier() = default;
    virtual void ApplyOrder(int order) = 0;
};

}  // namespace QV::UIFramework
