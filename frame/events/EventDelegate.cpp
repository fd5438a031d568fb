/*
 * Builds the names of listener shapes and joins or cuts listener lists. Combine and Remove leave
 * their inputs untouched and may return one of them, sharing its list.
 */
#include "frame/events/EventDelegate.h"

#include <cxxabi.h>

#include <cassert>
#include <cstdlib>
#include <memory>
#include <string>

namespace QVFramework {

namespace detail {

std::string CppTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as deleter.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace detail

DelegateType DelegateType::Make(const std::vector<std::string>& argumentFullNames) {
    DelegateType type;
    type.name_ = "Action";
    if (!argumentFullNames.empty()) type.name_ += "`" + std::to_string(argumentFullNames.size());
    type.fullName_ = "System." + type.name_;
    if (!argumentFullNames.empty()) {
        type.fullName_ += '[';
        for (size_t i = 0; i < argumentFullNames.size(); ++i) {
            if (i > 0) type.fullName_ += ',';
            type.fullName_ += argumentFullNames[i];
        }
        type.fullName_ += ']';
    }
    return type;
}

EventDelegate EventDelegate::Combine(const EventDelegate& a, const EventDelegate& b) {
    if (!a) return b;
    if (!b) return a;
    // Append casts b's list to a's shape unchecked, so the types must match.
    assert(a.Type() == b.Type());
    return EventDelegate(a.list_->Append(*b.list_));
}

EventDelegate EventDelegate::Remove(const EventDelegate& source, const EventDelegate& value) {
    if (!source || !value || source.Type() != value.Type()) return source;
    // Removing A,B from A,B,A,B finds index 2 and leaves the first A,B; the type test above makes
    // the cast in FindLast valid.
    const size_t at = source.list_->FindLast(*value.list_);
    // Size() is FindLast's answer for no match.
    if (at == source.list_->Size()) return source;
    return EventDelegate(source.list_->Erase(at, value.list_->Size()));
}

}  // namespace QVFramework
