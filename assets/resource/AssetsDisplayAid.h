#pragma once
// A marker component with no fields; nothing in the client reads it.

#include "engine/core/Component.h"

namespace QV {

class AssetsDisplayAid : public engine::Component {};

}  // namespace QV
