#include "frame/foundation/StageworkException.h"
