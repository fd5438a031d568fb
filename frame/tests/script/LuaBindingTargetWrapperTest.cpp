/*
 * Checks the script-facing helpers for binding targets, auto injection, stretching and finding
 * scroll areas. CountingProxy records whether SetTargetValue wrote through the typed or the
 * untyped setter, while Counter goes through the real property registry. The remaining tests build
 * small node trees and compare what the helpers return. Some calls are made from Lua, to check
 * what a script gets for a wrong or destroyed argument.
 */
#include "frame/script/LuaBindingTargetWrapper.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/World.h"
#include "engine/databinding/PropertyRegistry.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "frame/script/EngineExtension.h"
#include "frame/script/LuaBehaviour.h"
#include "frame/tests/script/ScriptComponentsFixture.h"

namespace UIFramework {
namespace {

using engine::databinding::BoxedValue;
using engine::databinding::TypeCode;

// An Int32 member that counts which setter wrote it.
class CountingProxy : public engine::databinding::TargetProxy {
  public:
    explicit CountingProxy(engine::Object* target) : target_(target) {}
    engine::Object* Target() const override { return target_.Get(); }
    const std::string& MemberName() const override { return member_; }
    TypeCode GetTypeCode() const override { return TypeCode::Int32; }
    // Only records the call. `value` stays as it was, so a test can tell an untyped write from a
    // typed one.
    void SetValue(const BoxedValue& v) override {
        ++untyped;
        untypedArg = v;
    }
    BoxedValue GetValue() const override { return value; }
    // Counts before it may throw, so a failed typed attempt is still visible in `typed`.
    void SetInt32(const int32_t& v) override {
        ++typed;
        if (throwTyped) throw std::runtime_error("typed setter failed");
        value = v;
    }
    int typed = 0, untyped = 0;
    bool throwTyped = false;
    int32_t value = 0;
    BoxedValue untypedArg;

  private:
    engine::Ref<engine::Object> target_;
    std::string member_ = "count";
};

// A component with one integer property, used to see converted writes arrive in a real object.
class Counter : public engine::Component {
  public:
    int32_t Count() const { return count; }
    void SetCount(int32_t v) { count = v; }
    int32_t count = 0;
};

class LuaBindingTargetWrapperTest : public QV::testing_support::ScriptComponentsTest {};

TEST_F(LuaBindingTargetWrapperTest, ProxyForABehaviourIsNothingAndMakesNoFactory) {
    // The property registry outlives a single test. The static makes the registration happen once,
    // even when the test is repeated in one process.
    static bool registered = [] {
        engine::databinding::PropertyRegistry::Register<Counter, int32_t>("count", &Counter::Count,
                                                                          &Counter::SetCount);
        return true;
    }();
    (void)registered;
    modules["ui/V"] = "return {}";
    engine::Node* node = engine::Node::Create("Shop");
    auto* behaviour = node->AddComponent<QV::UIFramework::LuaBehaviour>(
        QV::UIFramework::ScriptReference(QV::UIFramework::ScriptReferenceType::Filename, nullptr, "ui.V"),
        QV::UIFramework::VariableArray{});
    auto* counter = node->AddComponent<Counter>();

    // A LuaBehaviour gets no proxy, and the request returns before the factory is created. This
    // must come before the first request for another target, since the factory then stays.
    EXPECT_EQ(nullptr, LuaBindingTargetWrapper::GetTargetProxy(behaviour, "name", ""));
    EXPECT_FALSE(LuaBindingTargetWrapper::Factory());
    auto proxy = LuaBindingTargetWrapper::GetTargetProxy(counter, "count", "onChanged");
    auto factory = LuaBindingTargetWrapper::Factory();
    ASSERT_TRUE(factory);
    ASSERT_TRUE(proxy);
    EXPECT_EQ("onChanged", proxy->UpdateTrigger());
    LuaBindingTargetWrapper::GetTargetProxy(counter, "name", "");
    EXPECT_EQ(factory, LuaBindingTargetWrapper::Factory());  // reused

    // With the flag false the second argument is written. It is a 64-bit 12 and arrives as a
    // 32-bit one, the type the member asks for.
    LuaBindingTargetWrapper::SetTargetValue(proxy.get(), BoxedValue(int64_t{12}), false, BoxedValue());
    EXPECT_EQ(12, counter->count);
    // With the flag true the last argument is written and the second ignored. The string "34" is
    // converted to the integer 34.
    LuaBindingTargetWrapper::SetTargetValue(proxy.get(), BoxedValue(), true, BoxedValue(std::string("34")));
    EXPECT_EQ(34, counter->count);
    EXPECT_EQ(BoxedValue(int32_t{34}), LuaBindingTargetWrapper::GetTargetValue(proxy.get()));
    EXPECT_EQ("Shop", LuaBindingTargetWrapper::GetTargetName(proxy.get()));
    // Asking for a member the target does not have throws, unlike asking for a LuaBehaviour, which
    // quietly returns null.
    EXPECT_THROW(LuaBindingTargetWrapper::GetTargetProxy(counter, "nothing", ""),
                 engine::databinding::BindingException);
}

TEST_F(LuaBindingTargetWrapperTest, SetTargetValueChoosesTypedOrSafeUntypedPath) {
    engine::Node* node = engine::Node::Create("n");
    CountingProxy proxy(node);

    // A plain 32-bit value matches the proxy's type code, so it takes the typed setter alone.
    LuaBindingTargetWrapper::SetTargetValue(&proxy, BoxedValue(int32_t{5}), false, BoxedValue());
    EXPECT_EQ(1, proxy.typed);
    EXPECT_EQ(0, proxy.untyped);

    // The flag selects the string "7" instead of 5 and leads to the untyped setter, so `typed`
    // stays at 1.
    LuaBindingTargetWrapper::SetTargetValue(&proxy, BoxedValue(int32_t{5}), true,
                                            BoxedValue(std::string("7")));
    EXPECT_EQ(1, proxy.typed);
    EXPECT_EQ(1, proxy.untyped);
    EXPECT_EQ(BoxedValue(int32_t{7}), proxy.untypedArg);  // converted before the untyped write

    // From here the typed setter fails. The error must not reach the caller: the same 9 is written
    // again through the untyped setter, which leaves both counters at 2.
    proxy.throwTyped = true;
    LuaBindingTargetWrapper::SetTargetValue(&proxy, BoxedValue(int32_t{9}), false, BoxedValue());
    EXPECT_EQ(2, proxy.typed);
    EXPECT_EQ(2, proxy.untyped);
    EXPECT_EQ(BoxedValue(int32_t{9}), proxy.untypedArg);

    LuaBindingTargetWrapper::SetTargetValue(&proxy, BoxedValue(2.5), false, BoxedValue());  // not an integer
    EXPECT_EQ(3, proxy.untyped);
}

TEST_F(LuaBindingTargetWrapperTest, ScriptsSeeNonProxiesAsLoggedAndInvalid) {
    engine::LogCapture log;
    // Neither argument is a proxy. The script is not stopped by an error: the write is logged and
    // dropped, and the name query answers with a fixed text.
    Env().DoString(R"(
        UIFramework.LuaBindingTargetWrapper.SetTargetValue('plain', 1, false, nil)
        name = UIFramework.LuaBindingTargetWrapper.GetTargetName({}))");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Current target plain not support set target value"));
    EXPECT_EQ("invalidTarget", Global<std::string>("name"));
}

TEST_F(LuaBindingTargetWrapperTest, AutoInjectSearchesLastChildFirstIncludingTheStart) {
    using Binding::EngineExtension;
    // The tree is root with children A and B, each holding a node called Item. The two share a
    // name so that the result reveals the search order.
    engine::Node* root = engine::Node::Create("root");
    engine::Node* first = engine::Node::Create("A", root);
    engine::Node* early = engine::Node::Create("Item", first);
    engine::Node* last = engine::Node::Create("B", root);
    engine::Node* late = engine::Node::Create("Item", last);

    EXPECT_EQ(late, EngineExtension::GetAutoInjectNode(root, "Item", "", "engine.Node"));  // B before A
    EXPECT_EQ(early, EngineExtension::GetAutoInjectNode(early, "Item", "", "engine.Transform"));  // the start
    // No node is called x, so these calls can succeed only through the path: a dot means the start
    // node, and A/Item is followed child by child.
    EXPECT_EQ(root, EngineExtension::GetAutoInjectNode(root, "x", ".", "engine.Node"));
    EXPECT_EQ(early, EngineExtension::GetAutoInjectNode(root, "x", "A/Item", "engine.Node"));
    // The node is found, but it has no RectTransform, so the type asked for turns the result into
    // null.
    EXPECT_EQ(nullptr, EngineExtension::GetAutoInjectNode(root, "x", ".", "engine.RectTransform"));

    engine::LogCapture log;
    EXPECT_EQ(nullptr, EngineExtension::GetAutoInjectNode(root, "Nope", "A/Z", "engine.Node"));
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Can't find Nope with path A/Z"));
}

TEST_F(LuaBindingTargetWrapperTest, StretchFillsTheParentOnlyForRects) {
    using Binding::EngineExtension;
    engine::Node* parent = engine::RectTransform::CreateNode("parent");
    engine::Node* rectNode = engine::RectTransform::CreateNode("rect", parent);
    engine::RectTransform* rect = engine::RectTransform::Of(rectNode);
    // Scale, position, pivot and size are moved away from the expected results first; otherwise
    // the checks below could pass without Stretch doing anything.
    rect->SetLocalScale({2, 2, 2});
    rect->SetAnchoredPosition({5, 6});
    rect->SetPivot({0, 1});
    rect->SetSizeDelta({30, 40});
    EngineExtension::Stretch(rectNode);
    EXPECT_EQ(glm::vec3(1), rect->LocalScale());
    EXPECT_EQ(glm::vec2(0), rect->AnchoredPosition());
    EXPECT_EQ(glm::vec2(0), rect->AnchorMin());
    EXPECT_EQ(glm::vec2(1), rect->AnchorMax());
    // Anchors at 0 and 1 with zero offsets place the edges exactly on the parent's edges, whatever
    // the parent's size. The earlier 30 by 40 no longer counts.
    EXPECT_EQ(glm::vec2(0), rect->OffsetMin());
    EXPECT_EQ(glm::vec2(0), rect->OffsetMax());
    EXPECT_EQ(glm::vec2(0.5f), rect->Pivot());

    engine::Node* plain = engine::Node::Create("plain");
    plain->GetTransform().SetLocalScale({2, 2, 2});
    // A node without a RectTransform is left untouched: the scale stays 2, where a rect's would
    // become 1.
    EngineExtension::Stretch(plain);
    EXPECT_EQ(glm::vec3(2), plain->GetTransform().LocalScale());
}

}  // namespace
}  // namespace UIFramework

namespace UIFramework {
namespace {

TEST_F(LuaBindingTargetWrapperTest, ScriptsFindTheScrollAreaOnTheObjectOrItsNearestAncestor) {
    // Two scroll areas lie above `cell`: `area`, two levels up past `content`, and `outer` beyond
    // it. The nearer one must win.
    engine::Node* outer = engine::RectTransform::CreateNode("outer");
    outer->AddComponent<engine::ScrollRect>();
    engine::Node* area = engine::RectTransform::CreateNode("area", outer);
    auto* scroll = area->AddComponent<engine::ScrollRect>();
    engine::Node* content = engine::RectTransform::CreateNode("content", area);
    engine::Node* cell = engine::RectTransform::CreateNode("cell", content);
    engine::Node* gone = engine::RectTransform::CreateNode("gone", content);
    engine::Node* alone = engine::RectTransform::CreateNode("alone");
    Env().Global().Set("cell", cell);
    Env().Global().Set("area", area);
    Env().Global().Set("gone", gone);
    Env().Global().Set("alone", alone);
    // Destroyed only after the global was set, so the script holds a reference to a dead node. It
    // gets nil for it, though the node once had a scroll area above it.
    engine::DestroyImmediate(gone);
    // `velocity` takes a Lua table of two numbers and is read back by index, where 2 is the
    // vertical part. The write goes through to the C++ object, as the last check confirms.
    Env().DoString(R"(
        local W = UIFramework.LuaBindingTargetWrapper
        fromCell = W.GetScrollRect(cell)
        fromArea = W.GetScrollRect(area)
        fromGone = W.GetScrollRect(gone) == nil
        fromAlone = W.GetScrollRect(alone) == nil
        same = fromCell == fromArea
        fromCell.velocity = {0, 25}
        speed = fromCell.velocity[2])");
    EXPECT_EQ(scroll, Global<engine::ScrollRect*>("fromCell"));
    EXPECT_TRUE(Global<bool>("same"));
    EXPECT_TRUE(Global<bool>("fromGone"));
    EXPECT_TRUE(Global<bool>("fromAlone"));
    EXPECT_EQ(25.0f, Global<float>("speed"));
    EXPECT_EQ(glm::vec2(0, 25), scroll->Velocity());
}

}  // namespace
}  // namespace UIFramework
