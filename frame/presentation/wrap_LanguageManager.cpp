// How scripts see the font manager: QV.QVFacade.LanguageManager. InitTextFonts without a configuration
// (or with nil) takes the built-in one.
#include "frame/presentation/LanguageManager.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "frame/facade/FacadeManagerBinding.h"

namespace QV {

void WrapLanguageManager(binding::LuaEnv& env) {
    using M = LanguageManager;
    binding::ClassBinder<M> manager(env, "QV.LanguageManager");
    manager
        .Method("InitTextFonts",
                [](M& m, std::optional<std::vector<std::string>> languageConfig) {
                    if (languageConfig)
                        m.InitTextFonts(*languageConfig);
                    else
                        m.InitTextFonts();
                })
        .Method("ChangeFont", &M::ChangeFont);
    BindFacadeField(env, manager, "LanguageManager");
}

}  // namespace QV
