/*
 * Turns a runtime type record into a short readable name by demangling it and cutting off the
 * namespaces.
 */
#include "frame/foundation/detail/ComponentSingleton.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace QVFramework::detail {

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it must be released with free, not
    // delete.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    const std::string full = (status == 0 && demangled) ? demangled.get() : type.name();
    // Cut after the last "::" outside template arguments and parentheses ("(anonymous namespace)::X").
    std::size_t start = 0;
    int depth = 0;
    // "QV::Box<A::B>" gives start 4 and so "Box<A::B>": the inner "::" sits at depth 1 and is
    // ignored.
    for (std::size_t i = 0; i < full.size(); ++i) {
        const char c = full[i];
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':')
            start = i + 2;
    }
    return full.substr(start);
}

}  // namespace QVFramework::detail
