/*
 * Keeps one shared set of hooks, created empty on first use.
 */
#include "map/support/MapRenderHooks.h"

namespace QV::TMapEdit {

MapRenderHooks& MapRenderHooks::Current() {
    static MapRenderHooks hooks;
    return hooks;
}

}  // namespace QV::TMapEdit
