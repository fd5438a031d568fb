// How scripts see the language aids (QV.NR): the class-wide provider is a static field of
// QV.NR.MultiLanguage; pairs cross as {x = module id, y = number id}.
#include "widgets/aid/MultiLanguage.h"

#include "binding/ClassBinder.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "widgets/aid/MultiLanguageAid.h"
#include "widgets/aid/MultiLanguageSwitchAid.h"

namespace QV::NR {

// Registers the base class first and then the two aids that name it as their base. The strings are
// the names scripts use, so renaming a C++ member must leave its string alone.
void WrapMultiLanguage(binding::LuaEnv& env) {
    // The getter returns the provider by value and the setter moves the new one into the static
    // field, so one assignment from a script replaces it for the whole class.
    binding::ClassBinder<MultiLanguage>(env, "QV.NR.MultiLanguage")
        .StaticProperty(
            "getContentAction", [] { return MultiLanguage::getContentAction; },
            [](MultiLanguage::ContentAction action) { MultiLanguage::getContentAction = std::move(action); })
        .Property("text", &MultiLanguage::text)
        .Property("textMesh", &MultiLanguage::textMesh)
        .Property("textMesh3d", &MultiLanguage::textMesh3d);
    binding::ClassBinder<MultiLanguageAid>(env, "QV.NR.MultiLanguageAid")
        .Base<MultiLanguage>()
        .Property("moduleId", &MultiLanguageAid::moduleId)
        .Property("numId", &MultiLanguageAid::numId);
    using S = MultiLanguageSwitchAid;
    // IsExsits is the name scripts call by, spelled the same on both sides.
    binding::ClassBinder<S>(env, "QV.NR.MultiLanguageSwitchAid")
        .Base<MultiLanguage>()
        .Property("index", &S::index)
        .Property("multiLangs", &S::multiLangs)
        .Property("useIdx", &S::useIdx)
        .Method("Add", &S::Add)
        .Method("Set", &S::Set)
        .Method("Switch", &S::Switch)
        .Method("IsExsits", &S::IsExsits)
        .Method("SetIndex", &S::SetIndex);
}

}  // namespace QV::NR
