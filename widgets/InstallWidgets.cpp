#include "widgets/InstallWidgets.h"

#include <utility>
#include <vector>

#include "frame/presentation/LanguageManager.h"
#include "widgets/text/TextLocalization.h"

namespace QV {

bool InstallWidgets(const engine::PackageSettings& /*settings*/, std::string* /*error*/) {
    LanguageManager::SetTextLocalizationInit(
        [](const std::vector<std::string>* languageConfig, LanguageManager::FontLoader loader) {
            if (languageConfig == nullptr)
                TextLocalization::Init(std::move(loader));
            else
                TextLocalization::Init(languageConfig, std::move(loader));
        });
    return true;
}

}  // namespace QV
