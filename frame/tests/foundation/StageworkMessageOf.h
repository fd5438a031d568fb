#pragma once
// For tests: the message of the StageworkException a call throws.

#include <string>

#include "frame/foundation/StageworkException.h"

namespace QVFramework::test {

template <typename F>
std::string StageworkMessageOf(F&& f) {
    try {
        f();
    } catch (const StageworkException& e) {
        return e.what();
    }
    return "(no StageworkException)";
}

}  // namespace QVFramework::test
