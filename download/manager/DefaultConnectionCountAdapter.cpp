/*
 * Picks how many connections a download of a given length gets, from fixed limits first and by
 * size beyond them.
 */
#include "download/manager/IConnectionCountAdapter.h"

namespace QVFramework::Download {

namespace {
constexpr int64_t kBytesPerConnection = 2097152;  // 2 MiB a slice past the last limit
}

int DefaultConnectionCountAdapter::DetermineConnectionCount(int64_t totalLength) {
    if (totalLength < OneConnectionUpperLimit) return 1;
    if (totalLength < TwoConnectionUpperLimit) return 2;
    if (totalLength < ThreeConnectionUpperLimit) return 3;
    if (totalLength < FourConnectionUpperLimit) return 4;
    // Rounds down: 21 MiB, if past the last limit, gives 10.
    return static_cast<int>(totalLength / kBytesPerConnection);
}

}  // namespace QVFramework::Download
