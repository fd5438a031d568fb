// The data-binding facility's unboxing and the proxies of registered members.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Player.h"
#include "engine/databinding/PropertyRegistry.h"
#include "engine/databinding/ProxyFactory.h"

namespace engine::databinding {
namespace {

// A failing row expects 0, the value the loops give out before the call, so a refused value must
// not leave a converted or wrapped number behind.
template <typename T>
struct UnboxCase {
    BoxedValue value;
    bool unboxes;
    T expected;
};

TEST(DatabindingTest, UnboxingTakesTheSameTypeOrAScriptNumberThatFits) {
    const UnboxCase<int32_t> ints[] = {
        {BoxedValue(int32_t{-7}), true, -7},
        {BoxedValue(int64_t{12}), true, 12},  // a script integer
        {BoxedValue(int64_t{std::numeric_limits<int32_t>::min()}), true, std::numeric_limits<int32_t>::min()},
        {BoxedValue(int64_t{int64_t{1} << 31}), false, 0},  // one past the range
        {BoxedValue(2.0), false, 0},                        // a number is no integer
        {BoxedValue(std::string("3")), false, 0},
        {BoxedValue(), false, 0},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(ToText(c.value));
        int32_t out = 0;
        EXPECT_EQ(c.unboxes, TryUnbox(c.value, out));
        EXPECT_EQ(c.expected, out);
    }
    // Both ends of the range need a check, because a plain cast would wrap: -1 would become 255
    // and 256 would become 0. For 256 the output matches either way, so only the returned flag
    // shows the refusal.
    const UnboxCase<uint8_t> bytes[] = {{BoxedValue(int64_t{255}), true, 255},
                                        {BoxedValue(int64_t{-1}), false, 0},
                                        {BoxedValue(int64_t{256}), false, 0}};
    for (const auto& c : bytes) {
        uint8_t out = 0;
        EXPECT_EQ(c.unboxes, TryUnbox(c.value, out)) << ToText(c.value);
        EXPECT_EQ(c.expected, out);
    }
    // A float takes script integers as well as script numbers. 3 and 0.5 are exact in binary, so
    // plain equality is enough.
    float f = 0;
    EXPECT_TRUE(TryUnbox(BoxedValue(int64_t{3}), f));
    EXPECT_EQ(3.0f, f);
    EXPECT_TRUE(TryUnbox(BoxedValue(0.5), f));
    EXPECT_EQ(0.5f, f);
    bool b = false;
    EXPECT_FALSE(TryUnbox(BoxedValue(int64_t{1}), b)) << "no integer stands for a boolean";
}

class Gauge : public Component {
  public:
    int32_t Level() const { return level; }
    void SetLevel(int32_t v) {
        // The check comes before both assignments, so a refused value changes neither level nor
        // writes, and writes counts only the values that were accepted.
        if (v < 0) throw std::out_of_range("negative level");
        level = v;
        ++writes;
    }
    int32_t level = 0;
    int writes = 0;
};

class Plate : public Component {
  public:
    std::string Label() const { return label; }
    std::string label = "fixed";
};

TEST(DatabindingTest, RegisteredMemberProxiesOfferTheirTypedSetterDirectly) {
    Log::SetConsoleEnabled(false);
    Player player;
    // A function-local static runs its initializer once per process, so repeating the test does
    // not register the same members again.
    static const bool registered = [] {
        PropertyRegistry::Register<Gauge, int32_t>("level", &Gauge::Level, &Gauge::SetLevel);
        PropertyRegistry::Register<Plate, std::string>("label", &Plate::Label, nullptr);
        // This member has no field of its own: both functions work on level, scaled by ten.
        // Writing 0.8 calls SetLevel(8), and reading it back gives 8 / 10.
        PropertyRegistry::Register<Gauge, float>(
            "ratio", std::function<float(const Gauge&)>([](const Gauge& g) { return g.level / 10.0f; }),
            std::function<void(Gauge&, const float&)>(
                [](Gauge& g, const float& v) { g.SetLevel(int32_t(v * 10)); }));
        return true;
    }();
    (void)registered;
    Node* node = Node::Create("n");
    auto* gauge = node->AddComponent<Gauge>();
    auto* plate = node->AddComponent<Plate>();

    const auto level = UniversalTargetProxyFactory().CreateProxy(gauge, "level");
    ASSERT_TRUE(level);
    // The setter takes the proxy as an argument, so it can be fetched once and used for each write
    // below, even after the target is destroyed.
    const TargetProxy::DirectSetter direct = level->TypedSetter();
    ASSERT_NE(nullptr, direct);
    EXPECT_TRUE(direct(*level, BoxedValue(int64_t{4})));
    EXPECT_EQ(4, gauge->level);
    EXPECT_FALSE(direct(*level, BoxedValue(2.5)));  // not its type: nothing written
    // The one write so far is the 4. The refused 2.5 never reached SetLevel, which would have
    // counted it.
    EXPECT_EQ(1, gauge->writes);
    EXPECT_THROW(direct(*level, BoxedValue(int32_t{-1})), std::out_of_range);  // the setter's own error
    level->SetInt32(6);
    EXPECT_EQ(6, level->GetInt32());
    EXPECT_EQ(BoxedValue(int32_t{6}), level->GetValue());

    const auto ratio = UniversalTargetProxyFactory().CreateProxy(gauge, "ratio");
    ASSERT_TRUE(ratio && ratio->TypedSetter());
    EXPECT_TRUE(ratio->TypedSetter()(*ratio, BoxedValue(0.8)));
    EXPECT_EQ(8, gauge->level);

    const auto label = UniversalTargetProxyFactory().CreateProxy(plate, "label");
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->IsSettable());
    EXPECT_EQ(nullptr, label->TypedSetter()) << "a read-only member offers no setter";
    EXPECT_EQ("fixed", label->GetString());

    // From here gauge and plate dangle, so only the proxies may be used. Reading level then gives
    // 0, neither the earlier 6 nor the 9 just passed in.
    DestroyImmediate(node);
    EXPECT_TRUE(direct(*level, BoxedValue(int64_t{9})));  // taken, and written nowhere: the target is gone
    EXPECT_EQ(0, level->GetInt32());
    Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace engine::databinding
