// How scripts see the text aids (QV.NR): the adaptive aid's type crosses as its number, named in
// TextAdaptiveAid.Type.
#include <map>
#include <string>
#include <vector>

#include "binding/ClassBinder.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "widgets/aid/TextAdaptiveAid.h"
#include "widgets/aid/TextFilterByteLength.h"
#include "widgets/aid/TextFilterCountFormat.h"

namespace QV::NR {

void WrapTextAids(binding::LuaEnv& env) {
    using A = TextAdaptiveAid;
    // Type is given a getter alone; adaptType holds one of its numbers.
    binding::ClassBinder<A>(env, "QV.NR.TextAdaptiveAid")
        .StaticProperty("Type",
                        [] {
                            // The map is built when Type is read, with numbers cast from the enum,
                            // so reordering the enum keeps the two in step. A new enumerator has
                            // to be added here by hand before scripts can name it.
                            return std::map<std::string, int>{
                                {"WidthFit", static_cast<int>(A::Type::WidthFit)},
                                {"LineRange", static_cast<int>(A::Type::LineRange)}};
                        })
        .Property("adaptType", &A::adaptType)
        .Property("fitInRange", &A::fitInRange)
        .Property("minCharCount", &A::minCharCount)
        .Property("maxCharCount", &A::maxCharCount)
        .Property("countOfPerLine", &A::countOfPerLine)
        .Property("maxLine", &A::maxLine)
        .Property("tmp", &A::tmp)
        .Property("len", &A::len);
    binding::ClassBinder<TextFilterByteLength>(env, "QV.NR.TextFilterByteLength")
        .Property("text", &TextFilterByteLength::text)
        .Method("Filter", &TextFilterByteLength::Filter);
    using C = TextFilterCountFormat;
    // Format is static and takes the text as an argument, so scripts can use it without an aid,
    // while Filter needs an instance. The lambda fixes Format's parameter as a std::string for the
    // binder.
    binding::ClassBinder<C>(env, "QV.NR.TextFilterCountFormat")
        .StaticProperty("Unit", [] { return std::vector<std::string>(C::Unit.begin(), C::Unit.end()); })
        .StaticFunction("Format", [](const std::string& s) { return C::Format(s); })
        .Property("length", &C::length)
        .Property("text", &C::text)
        .Property("tmp", &C::tmp)
        .Method("Filter", &C::Filter);
}

}  // namespace QV::NR
