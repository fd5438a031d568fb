#pragma once
// Callbacks of 0 to 6 or 9 arguments returning nothing. Two actions compare equal when they call the same
// function on the same target, so a handler list can remove a handler by an action made again.
//
//   StageworkAction<int> onCount(this, &Page::OnCount);   // a method on a target
//   StageworkAction<int> onLog(&LogCount);                // a free function
//   StageworkAction<int> onAny([&](int n) { ... });       // any other callable: equal only to its copies

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace QVFramework {

namespace detail {
struct ActionProbe {};
// Member-function pointers have one size for every class on our ABI; the constructors check it.
inline constexpr std::size_t kActionMethodBytes = sizeof(void(ActionProbe::*)());
}  // namespace detail

template <typename... Args>
class StageworkAction {
    static_assert(sizeof...(Args) <= 6 || sizeof...(Args) == 9, "an action takes 0 to 6 or 9 arguments");

  public:
    using Function = void (*)(Args...);

    // Empty: reads false, equals every empty action, and throws std::bad_function_call when called.
    StageworkAction() = default;
    StageworkAction(std::nullptr_t) {}  // NOLINT: an empty handler converts from null

    StageworkAction(Function function) {  // NOLINT: a function converts to an action
        if (function == nullptr) return;
        StoreMethod(function);
        thunk_ = &CallFunction;
    }

    // A method of target (or of a base of it). The target's owner keeps it alive while the action is used.
    template <typename C, typename B>
    requires std::is_base_of_v<B, C> StageworkAction(C* target, void (B::*method)(Args...)) {
        if (target == nullptr || method == nullptr) return;
        target_ = static_cast<B*>(target);
        StoreMethod(method);
        thunk_ = &CallMethod<B, void (B::*)(Args...)>;
    }
    template <typename C, typename B>
    requires std::is_base_of_v<B, C> StageworkAction(const C* target, void (B::*method)(Args...) const) {
        if (target == nullptr || method == nullptr) return;
        target_ = static_cast<const B*>(target);
        StoreMethod(method);
        thunk_ = &CallMethod<const B, void (B::*)(Args...) const>;
    }

    // Any other callable, kept by value and shared by copies of this action.
    template <typename F>
    requires(std::is_class_v<std::decay_t<F>> && !std::is_same_v<std::decay_t<F>, StageworkAction> &&
             std::is_invocable_v<std::decay_t<F>&, Args...>)
        StageworkAction(F&& callable) {  // NOLINT: a callable converts to an action
        auto held = std::make_shared<std::decay_t<F>>(std::forward<F>(callable));
        target_ = held.get();
        functor_ = std::move(held);
        thunk_ = &CallFunctor<std::decay_t<F>>;
    }

    void operator()(Args... args) const {
        if (thunk_ == nullptr) throw std::bad_function_call();
        thunk_(*this, std::forward<Args>(args)...);
    }

    explicit operator bool() const { return thunk_ != nullptr; }

    bool operator==(const StageworkAction& other) const {
        return thunk_ == other.thunk_ && target_ == other.target_ &&
               std::memcmp(method_, other.method_, sizeof method_) == 0;
    }

  private:
    using Thunk = void (*)(const StageworkAction&, Args&&...);

    template <typename M>
    void StoreMethod(M method) {
        static_assert(sizeof(M) <= sizeof method_ && std::is_trivially_copyable_v<M>);
        std::memcpy(method_, &method, sizeof(M));
    }
    template <typename M>
    M LoadMethod() const {
        M method;
        std::memcpy(&method, method_, sizeof(M));
        return method;
    }

    static void CallFunction(const StageworkAction& self, Args&&... args) {
        self.LoadMethod<Function>()(std::forward<Args>(args)...);
    }
    template <typename B, typename M>
    static void CallMethod(const StageworkAction& self, Args&&... args) {
        B* target = static_cast<B*>(const_cast<void*>(self.target_));
        (target->*self.LoadMethod<M>())(std::forward<Args>(args)...);
    }
    template <typename F>
    static void CallFunctor(const StageworkAction& self, Args&&... args) {
        (*static_cast<F*>(const_cast<void*>(self.target_)))(std::forward<Args>(args)...);
    }

    // Equality reads these three: which kind of call (and for which class), on what, and which function.
    Thunk thunk_ = nullptr;
    const void* target_ = nullptr;
    unsigned char method_[detail::kActionMethodBytes] = {};
    std::shared_ptr<void> functor_;  // owns the callable of the last constructor
};

template <typename... A>
StageworkAction(void (*)(A...)) -> StageworkAction<A...>;
template <typename C, typename B, typename... A>
StageworkAction(C*, void (B::*)(A...)) -> StageworkAction<A...>;
template <typename C, typename B, typename... A>
StageworkAction(const C*, void (B::*)(A...) const) -> StageworkAction<A...>;

}  // namespace QVFramework
