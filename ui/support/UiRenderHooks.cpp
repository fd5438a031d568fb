/*
 * Holds the one shared, initially empty hook set for the process.
 */
#include "ui/support/UiRenderHooks.h"

namespace QV::UIFramework {

UiRenderHooks& UiRenderHooks::Current() {
    static UiRenderHooks hooks;
    return hooks;
}

}  // namespace QV::UIFramework
