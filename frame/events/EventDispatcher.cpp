#include "frame/events/EventDispatcher.h"

namespace QVFramework {

EventInternal& EventDispatcher::Internal() {
    // Never destroyed: listeners may be removed by other objects' destructors at exit.
    static EventInternal* const bus = new EventInternal();
    return *bus;
}

}  // namespace QVFramework
