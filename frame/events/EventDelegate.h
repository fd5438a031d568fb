#pragma once
// The bus's multicast callback: an ordered list of listeners of one shape, and the names of the shapes as the
// scripts' platform writes them ("Action`1", "System.Action`1[System.String]").

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "frame/foundation/StageworkAction.h"

namespace QVFramework {

namespace detail {
std::string CppTypeName(const std::type_info& type);
}  // namespace detail

// The full name of an argument type in messages, as the scripts' platform names it; a type may specialise it.
template <typename T>
struct EventTypeName {
    static std::string FullName() {
        if constexpr (std::is_same_v<T, std::string>) return "System.String";
        if constexpr (std::is_same_v<T, bool>) return "System.Boolean";
        if constexpr (std::is_same_v<T, int>) return "System.Int32";
        if constexpr (std::is_same_v<T, long long>) return "System.Int64";
        if constexpr (std::is_same_v<T, float>) return "System.Single";
        if constexpr (std::is_same_v<T, double>) return "System.Double";
        return detail::CppTypeName(typeid(T));
    }
};

// The shape of a listener. One object per shape, so shapes compare by address.
class DelegateType {
  public:
    // "Action" or "Action`2".
    const std::string& Name() const { return name_; }
    // "System.Action" or "System.Action`2[System.String,System.String]".
    const std::string& FullName() const { return fullName_; }

    static DelegateType Make(const std::vector<std::string>& argumentFullNames);

    DelegateType(const DelegateType&) = delete;
    DelegateType& operator=(const DelegateType&) = delete;
    DelegateType(DelegateType&&) = default;

  private:
    DelegateType() = default;
    std::string name_;
    std::string fullName_;
};

// The bus's listener shapes: no arguments, or one to four arguments each taken by const reference.
template <typename... A>
concept EventListenerArgs = sizeof...(A) <= 4 &&
                            (... && (std::is_reference_v<A> && std::is_const_v<std::remove_reference_t<A>>));

template <typename... A>
requires EventListenerArgs<A...>
const DelegateType& DelegateTypeOf() {
    static const DelegateType type =
        DelegateType::Make({EventTypeName<std::remove_cvref_t<A>>::FullName()...});
    return type;
}

// Immutable: adding and removing make new lists, so a copy taken before a dispatch stays its snapshot.
class EventDelegate {
  public:
    // Null: no listener.
    EventDelegate() = default;
    // One listener; an empty action gives null.
    template <typename... A>
    requires EventListenerArgs<A...>
    explicit EventDelegate(StageworkAction<A...> listener) {
        if (listener) list_ = std::make_shared<const List<A...>>(std::vector{std::move(listener)});
    }

    explicit operator bool() const { return list_ != nullptr; }
    size_t Count() const { return list_ ? list_->Size() : 0; }
    // Null for the null delegate.
    const DelegateType* Type() const { return list_ ? list_->type : nullptr; }

    // The listeners in call order when they have the shape StageworkAction<A...>; null otherwise.
    template <typename... A>
    requires EventListenerArgs<A...>
    const std::vector<StageworkAction<A...>>* Listeners() const {
        if (!list_ || list_->type != &DelegateTypeOf<A...>()) return nullptr;
        return &static_cast<const List<A...>&>(*list_).items;
    }

    // a's listeners, then b's. Both are null or of one type.
    static EventDelegate Combine(const EventDelegate& a, const EventDelegate& b);
    // source without the last run of listeners equal to value's; source itself when there is none, null
    // when nothing is left.
    static EventDelegate Remove(const EventDelegate& source, const EventDelegate& value);

  private:
    struct ListBase {
        explicit ListBase(const DelegateType* t) : type(t) {}
        virtual ~ListBase() = default;
        virtual size_t Size() const = 0;
        // Both take a list of the same type.
        virtual std::shared_ptr<const ListBase> Append(const ListBase& other) const = 0;
        // Start of the last run equal to other's items, or Size() when there is none.
        virtual size_t FindLast(const ListBase& other) const = 0;
        // Null when the erase leaves nothing.
        virtual std::shared_ptr<const ListBase> Erase(size_t at, size_t count) const = 0;
        const DelegateType* const type;
    };

    template <typename... A>
    struct List final : ListBase {
        explicit List(std::vector<StageworkAction<A...>> i)
            : ListBase(&DelegateTypeOf<A...>()), items(std::move(i)) {}
        size_t Size() const override { return items.size(); }
        std::shared_ptr<const ListBase> Append(const ListBase& other) const override {
            const auto& more = static_cast<const List&>(other).items;
            std::vector<StageworkAction<A...>> joined;
            joined.reserve(items.size() + more.size());
            joined.insert(joined.end(), items.begin(), items.end());
            joined.insert(joined.end(), more.begin(), more.end());
            return std::make_shared<const List>(std::move(joined));
        }
        size_t FindLast(const ListBase& other) const override {
            const auto& run = static_cast<const List&>(other).items;
            if (run.size() > items.size()) return items.size();
            for (size_t start = items.size() - run.size() + 1; start-- > 0;) {
                if (std::equal(run.begin(), run.end(), items.begin() + static_cast<std::ptrdiff_t>(start))) {
                    return start;
                }
            }
            return items.size();
        }
        std::shared_ptr<const ListBase> Erase(size_t at, size_t count) const override {
            if (count >= items.size()) return nullptr;
            std::vector<StageworkAction<A...>> rest;
            rest.reserve(items.size() - count);
            rest.insert(rest.end(), items.begin(), items.begin() + static_cast<std::ptrdiff_t>(at));
            rest.insert(rest.end(), items.begin() + static_cast<std::ptrdiff_t>(at + count), items.end());
            return std::make_shared<const List>(std::move(rest));
        }
        const std::vector<StageworkAction<A...>> items;
    };

    explicit EventDelegate(std::shared_ptr<const ListBase> list) : list_(std::move(list)) {}

    std::shared_ptr<const ListBase> list_;
};

}  // namespace QVFramework
