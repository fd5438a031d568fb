#pragma once
// Payload records of native replies, read from a reply's data with EventNativeHelper::ParseConfig<T>. The
// payment Parts add theirs here.

#include "engine/core/Describe.h"

namespace QV::NativeCore {

struct Config {
    // Reply data of the social red-point query.
    struct IsRedPointByData {
        bool isRedPoint = false;
    };
};

QV_DESCRIBE(Config::IsRedPointByData, isRedPoint)

}  // namespace QV::NativeCore
