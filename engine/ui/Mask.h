#pragma once
// Masks of the interface toolkit, as far as the client reads them: a mask that clips what lies below it and
// may hide its own graphic, the soft-mask package's mask, and the package's participant component that a
// graphic needs to be clipped by a soft mask. Nothing is drawn by the stand-in.

#include "engine/core/Component.h"
#include "engine/core/Describe.h"

namespace engine {

class Mask : public Component {
  public:
    bool showMaskGraphic = true;  // false: the mask's own graphic only clips, it is not shown
};

class SoftMask : public Mask {};

// Makes the graphic on its object take part in the soft mask above it.
class SoftMaskable final : public Component {};

QV_DESCRIBE(Mask, showMaskGraphic)
QV_DESCRIBE(SoftMask, showMaskGraphic)
QV_DESCRIBE_EMPTY(SoftMaskable)

}  // namespace engine
