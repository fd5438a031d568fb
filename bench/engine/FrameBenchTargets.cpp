/*
 * Keeps the two empty update bodies out of line, away from their callers.
 */
#include "bench/engine/FrameBenchTargets.h"

namespace bench {

void EmptyUpdateComponent::OnUpdate() {}

void PlainUpdatable::Update() {}

}  // namespace bench
