#pragma once
// The facade's page manager; its pages come with the user interface framework.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV::NR {

class PageManager : public ManagerStub<PageManager> {
  public:
    static constexpr std::string_view kName = "PageManager";
};

}  // namespace QV::NR
