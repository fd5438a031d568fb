#pragma once
// The facade's manager of named instance pools; its pools come with the object helpers.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class ObjectPoolManager : public ManagerStub<ObjectPoolManager> {
public:
    static constexpr std::string_view kName = "ObjectPoolManager";
};

}  // namespace QV
