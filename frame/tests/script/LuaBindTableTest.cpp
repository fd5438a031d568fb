/*
 * Binds nodes and components listed on a LuaBindTable into Lua tables, by numeric type code and
 * path. LuaEngineType::Init fills the code table that Bind reads, so it has to run first. Entries
 * that cannot be resolved are logged and leave their field nil, while an unregistered code raises
 * an error.
 */
#include "frame/script/LuaBindTable.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/RectTransform.h"
#include "frame/script/LuaEngineType.h"
#include "frame/tests/script/ScriptComponentsFixture.h"

namespace QV {
namespace {

class Label : public engine::Component {};

// The function-local static registers the type once however often this is called. MapClass ties
// the C++ class to it, which lets a component be found by that type.
const engine::Type* LabelType() {
    static const engine::Type* type = [] {
        const engine::Type* t = engine::TypeRegistry::Register("QV", "QV.Label");
        engine::TypeRegistry::MapClass(typeid(Label), t);
        return t;
    }();
    return type;
}

class LuaBindTableTest : public testing_support::ScriptComponentsTest {};

TEST_F(LuaBindTableTest, BindsEachCodeAsAskedAndSkipsWhatIsMissing) {
    LuaEngineType::Init({{1, LuaEngineType::TransformType()},
                         {2, LuaEngineType::RectTransformType()},
                         {3, engine::EngineTypes::Node()},
                         {4, LabelType()}});
    engine::Node* plain = engine::Node::Create("plain");
    engine::Node* rect = engine::RectTransform::CreateNode("rect");
    Label* label = rect->AddComponent<Label>();

    engine::Node* holder = engine::Node::Create("holder");
    // Kept inactive until the list is filled, so the component becomes active with its injections
    // already in place.
    holder->SetActive(false);
    auto* bind = holder->AddComponent<LuaBindTable>();
    // The path `r` occurs twice, first with null. Bind must still find `rect` for it.
    bind->injectionList = {{"p", plain}, {"r", nullptr}, {"r", rect}};
    holder->SetActive(true);

    binding::LuaTable table = Env().NewTable();
    engine::LogCapture log;
    // Each entry is field name, then type code and path. Codes 1, 2 and 3 store the node, even
    // where a transform was asked for; code 4 stores the component. `rt` works because `rect` has
    // a RectTransform, while `noRect` fails on `plain`.
    bind->Bind(table, {{"t", {1, "p"}},
                       {"rt", {2, "r"}},
                       {"noRect", {2, "p"}},
                       {"obj", {3, "r"}},
                       {"label", {4, "r"}},
                       {"noLabel", {4, "p"}},
                       {"missing", {3, "nowhere"}}});
    EXPECT_EQ(plain, table.Get<engine::Node*>("t"));
    EXPECT_EQ(rect, table.Get<engine::Node*>("rt"));
    EXPECT_EQ(rect, table.Get<engine::Node*>("obj"));
    EXPECT_EQ(label, table.Get<Label*>("label"));
    EXPECT_FALSE(table.Get<std::optional<bool>>("noRect"));
    EXPECT_FALSE(table.Get<std::optional<bool>>("noLabel"));
    EXPECT_TRUE(log.Contains("Can not find object in injections, please check"));
    EXPECT_TRUE(log.Contains("Can not find type : engine.RectTransform in path : p, please check"));
    EXPECT_TRUE(log.Contains("Can not find type : QV.Label in path : p, please check"));
}

TEST_F(LuaBindTableTest, UnknownCodeRaisesIntoTheScript) {
    engine::Node* holder = engine::Node::Create("holder");
    holder->AddComponent<LuaBindTable>();
    Env().Global().Set("holder", holder->GetComponent<LuaBindTable>());
    // `pcall` turns the raised error into `ok` and `err`. The message has to contain the code, so
    // a script writer can tell which entry is at fault.
    Env().DoString("ok, err = pcall(function() holder:Bind({}, {x = {type = 7777, path = 'p'}}) end)");
    EXPECT_FALSE(Global<bool>("ok"));
    EXPECT_NE(std::string::npos, Global<std::string>("err").find("7777")) << Global<std::string>("err");
}

TEST_F(LuaBindTableTest, EngineTypeInitLogsEntriesWithoutATypeByCode) {
    engine::LogCapture log;
    // From Lua, types are given by name. A name that resolves to nothing is logged under its code,
    // 42, and adds no entry, so looking it up later throws; code 41 is registered all the same.
    Env().DoString("QV.LuaEngineType.Init({[41] = 'engine.Node', [42] = 'No.Such.Type'})");
    EXPECT_EQ(engine::EngineTypes::Node(), LuaEngineType::GetType(41));
    EXPECT_TRUE(log.Contains("Can not find type : 42, please check"));
    EXPECT_THROW(LuaEngineType::GetType(42), std::out_of_range);
}

}  // namespace
}  // namespace QV
