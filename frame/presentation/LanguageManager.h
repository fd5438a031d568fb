#pragma once
// The facade's font manager; its fonts come with the presentation settings.

#include <string_view>

#include "frame/facade/ManagerCallCapture.h"

namespace QV {

class LanguageManager : public ManagerStub<LanguageManager> {
public:
    static constexpr std::string_view kName = "LanguageManager";
};

}  // namespace QV
