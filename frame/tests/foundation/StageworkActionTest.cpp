/*
 * Tests a callable wrapper that can also be compared, which std::function cannot do. Bound methods
 * and free functions are equal when function and target match, while other callables equal only
 * copies of the same wrapper. Calls pass their arguments on as declared, including move-only
 * values and references. Methods record into `seen` or `peeks` and free functions into freeCalls,
 * so the tests can read back what ran and with which value.
 */
#include "frame/foundation/StageworkAction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace QVFramework {
namespace {

struct Listener {
    virtual ~Listener() = default;
    void OnValue(int v) { seen.push_back(v); }
    // Has the same signature as OnValue, so a comparison of the two differs in the method alone.
    void OnOther(int v) { seen.push_back(-v); }
    void Peek(int v) const { peeks += v; }
    virtual void OnVirtual(int v) { seen.push_back(v); }
    std::vector<int> seen;
    // Mutable so that the const method Peek can leave a trace.
    mutable int peeks = 0;
};

struct LoudListener : Listener {
    // The factor tells the override from the base method: 2 is recorded as 200, not 2.
    void OnVirtual(int v) override { seen.push_back(v * 100); }
};

// Shared by the whole process, so a test sets it to 0 before counting.
int freeCalls = 0;
void CountUp(int v) {
    freeCalls += v;
}
void CountDown(int v) {
    freeCalls -= v;
}

TEST(StageworkActionTest, EqualWhenSameFunctionOnSameTarget) {
    Listener a, b;
    LoudListener loud;
    const StageworkAction<int> onA(&a, &Listener::OnValue);
    struct Case {
        const char* what;
        StageworkAction<int> other;
        bool equal;
    };
    const Case cases[] = {
        {"made again", StageworkAction<int>(&a, &Listener::OnValue), true},
        {"other target", StageworkAction<int>(&b, &Listener::OnValue), false},
        {"other method", StageworkAction<int>(&a, &Listener::OnOther), false},
        {"free function", StageworkAction<int>(&CountUp), false},
        {"empty", StageworkAction<int>(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Checked in both directions, since equality must not depend on which side holds the bound
        // method.
        EXPECT_EQ(c.equal, onA == c.other);
        EXPECT_EQ(c.equal, c.other == onA);
    }

    EXPECT_EQ(StageworkAction<int>(&CountUp), StageworkAction<int>(&CountUp));
    EXPECT_NE(StageworkAction<int>(&CountUp), StageworkAction<int>(&CountDown));
    // A null function pointer gives the same empty action as the default constructor.
    EXPECT_EQ(StageworkAction<int>(), StageworkAction<int>(nullptr));
    EXPECT_EQ(StageworkAction<int>(&a, &Listener::Peek), StageworkAction<int>(&a, &Listener::Peek));
    // A base method bound through the derived object is the same handler as through the base.
    Listener* asBase = &loud;
    EXPECT_EQ(StageworkAction<int>(&loud, &Listener::OnVirtual),
              StageworkAction<int>(asBase, &Listener::OnVirtual));
}

TEST(StageworkActionTest, CallsTheBoundFunction) {
    LoudListener loud;
    StageworkAction<int>(&loud, &Listener::OnValue)(1);
    StageworkAction<int>(&loud, &Listener::OnVirtual)(2);  // virtual: the override runs
    StageworkAction<int>(&loud, &Listener::Peek)(3);
    // OnValue is not overridden and stores 1 as it is; the virtual call with 2 reaches the
    // override and stores 200.
    EXPECT_EQ((std::vector<int>{1, 200}), loud.seen);
    EXPECT_EQ(3, loud.peeks);

    freeCalls = 0;
    StageworkAction<int>{&CountUp}(4);
    EXPECT_EQ(4, freeCalls);

    EXPECT_FALSE(StageworkAction<int>());
    // Calling an empty action fails the way an empty std::function does, so callers test it first.
    EXPECT_THROW(StageworkAction<int>()(1), std::bad_function_call);
}

TEST(StageworkActionTest, OtherCallablesEqualOnlyTheirCopies) {
    int calls = 0;
    StageworkAction<> lambda([&calls] { ++calls; });
    const StageworkAction<> copy = lambda;
    StageworkAction<> same([&calls] { ++calls; });
    EXPECT_EQ(lambda, copy);
    // The two lambdas have the same text but were wrapped separately, and that is enough to make
    // them unequal.
    EXPECT_NE(lambda, same);
    copy();
    lambda();
    // Both wrappers captured `calls` by reference, so the copy and the original raise the same
    // counter.
    EXPECT_EQ(2, calls);
}

TEST(StageworkActionTest, PassesEveryArgumentThrough) {
    std::string got;
    StageworkAction<int, std::string, double, char, bool, long> six(
        [&](int a, std::string b, double c, char d, bool e, long f) {
            // The double is cast to int first; to_string(3.0) would give "3.000000" instead of the
            // expected "3".
            got = std::to_string(a) + b + std::to_string(static_cast<int>(c)) + d + (e ? "t" : "f") +
                  std::to_string(f);
        });
    six(1, "b", 3.0, 'd', true, 6L);
    EXPECT_EQ("1b3dt6", got);

    int sum = 0;
    StageworkAction<int, int, int, int, int, int, int, int, int> nine(
        [&](int a, int b, int c, int d, int e, int f, int g, int h, int i) {
            sum = a + b + c + d + e + f + g + h + i;
        });
    nine(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(45, sum);

    std::unique_ptr<int> kept;
    // A unique_ptr cannot be copied, so this compiles only if the argument is moved all the way to
    // the lambda.
    StageworkAction<std::unique_ptr<int>> take([&](std::unique_ptr<int> p) { kept = std::move(p); });
    take(std::make_unique<int>(5));
    ASSERT_TRUE(kept);
    EXPECT_EQ(5, *kept);

    int counter = 0;
    // With int& as the argument type the lambda works on the caller's variable; a copy made on the
    // way would leave counter at 0.
    StageworkAction<int&>([](int& n) { ++n; })(counter);
    EXPECT_EQ(1, counter);
}

TEST(StageworkActionTest, DeducesArgumentsFromTheFunction) {
    Listener listener;
    // No template arguments are given: the action's type comes from the parameters of the method
    // or function. The constness of Peek leaves no mark on it, so all three are
    // StageworkAction<int>.
    StageworkAction fromMethod(&listener, &Listener::OnValue);
    StageworkAction fromConstMethod(&listener, &Listener::Peek);
    StageworkAction fromFunction(&CountUp);
    static_assert(std::is_same_v<decltype(fromMethod), StageworkAction<int>>);
    static_assert(std::is_same_v<decltype(fromConstMethod), StageworkAction<int>>);
    static_assert(std::is_same_v<decltype(fromFunction), StageworkAction<int>>);
    EXPECT_TRUE(fromMethod);
}

}  // namespace
}  // namespace QVFramework
