/*
 * Turns described C++ structs into Lua module text and checks it against literal output or by
 * loading it back through a LuaEnv. The JSON half works the other way round: the test fills an
 * environment with script functions, and the converter looks them up by name at each call. A last
 * test reads and writes the project path as JSON.
 */
#include "frame/tools/converter/ObjectLuaConverter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding/LuaEnv.h"
#include "binding/LuaException.h"
#include "binding/LuaRef.h"
#include "engine/core/Log.h"
#include "frame/script/ProjectConfigJson.h"
#include "frame/tools/converter/JsonLuaConverter.h"

namespace Converter {

// The gap in the values matters: rank = 3 in the output must be the enumerator's number, since its
// position would give 1.
enum class Rank { Squire = 0, Knight = 3 };

struct Unit {
    int32_t lv = 7;
    float speed = 1.5f;
    std::string title = "Knight";
    std::vector<int32_t> ids = {1, 2};
    // Described like its neighbours yet absent from the expected text: a bool member is left out,
    // and so is the NonSerialized one below.
    bool hidden = true;
    NonSerialized<int32_t> cache{99};
};
QV_DESCRIBE(Unit, lv, speed, title, ids, hidden, cache)

struct Skill {
    std::string name;
    int32_t cost = 0;
};
QV_DESCRIBE(Skill, name, cost)

struct Hero {
    Rank rank = Rank::Knight;
    std::vector<float> weights;
    Skill main;
    std::vector<Skill> skills;
    std::vector<std::string> tags;
    double ignored = 2.0;
};
QV_DESCRIBE(Hero, rank, weights, main, skills, tags, ignored)

namespace {

// Copies value into shared const storage, so cfg has an object of its own while Convert runs. The
// output puts a t before the table name: "Unit" becomes local tUnit.
template <typename T>
std::string ConvertAs(const T& value, const std::string& table) {
    ObjectToLuaCfg cfg("cfg", "out.lua", std::make_shared<const T>(value));
    cfg.luaTableName = table;
    return ObjectLuaConverter::Convert(cfg);
}

TEST(ObjectLuaConverterTest, WritesNumbersTextsAndInlineArraysSkippingBooleansAndNonSerializedFields) {
    EXPECT_EQ(
        "-- this file is auto generate by JsonToLua\n"
        "local tUnit = {\n"
        "    lv = 7,\n"
        "    speed = 1.5,\n"
        "    title = \"Knight\",\n"
        "    ids = {1,2,},\n"
        "}\n"
        "return tUnit",
        ConvertAs(Unit{}, "Unit"));
    // An empty list still writes its key, so a script that reads ids finds a table and not nil.
    Unit empty;
    empty.ids.clear();
    EXPECT_NE(std::string::npos, ConvertAs(empty, "Unit").find("\n    ids = {},\n"));
}

TEST(ObjectLuaConverterTest, NestsRecordsAndListsOfRecordsByFourSpacesAndQuotesTextElements) {
    Hero hero;
    // Floats come out in short form: 0.1f as 0.1 without the digits of its widened double, -2.0f
    // as -2. The double member ignored is not written.
    hero.weights = {0.1f, -2.0f};
    hero.main = {"slash", 3};
    hero.skills = {{"a", 1}, {"b", 2}};
    hero.tags = {"x", "y z"};
    EXPECT_EQ(
        "-- this file is auto generate by JsonToLua\n"
        "local tHero = {\n"
        "    rank = 3,\n"
        "    weights = {0.1,-2,},\n"
        "    main = {\n"
        "        name = \"slash\",\n"
        "        cost = 3,\n"
        "    },\n"
        "    skills = {\n"
        "        {\n"
        "            name = \"a\",\n"
        "            cost = 1,\n"
        "        },\n"
        "        {\n"
        "            name = \"b\",\n"
        "            cost = 2,\n"
        "        },\n"
        "    },\n"
        "    tags = {\"x\",\"y z\",},\n"
        "}\n"
        "return tHero",
        ConvertAs(hero, "Hero"));
}

TEST(ObjectLuaConverterTest, TextsAreEscapedSoTheModuleLoadsBackTheSameBytes) {
    Hero hero;
    // The literal is split after \x7f because a C++ hex escape takes each hex digit that follows,
    // so the 1 would become part of it.
    hero.main.name =
        "a\"b\\c\nd\re\tf\x01g\x7f"
        "1\xE4\xB8\xAD";
    // Both texts try to leave their string, the first by closing a long bracket, the second by
    // closing a quote. Had either got out, os.exit() would run as code.
    hero.tags = {"]] end os.exit() --[[", "\"); os.exit() --"};
    const std::string source = ConvertAs(hero, "Hero");
    binding::LuaEnv env;
    const binding::LuaFunction chunk = env.LoadString(source, "converted");
    const binding::LuaTable table = chunk.Call<binding::LuaTable>();
    EXPECT_EQ(hero.main.name, table.GetTable("main").Get<std::string>("name"));
    EXPECT_EQ(hero.tags, table.Get<std::vector<std::string>>("tags"));
    EXPECT_EQ(3, table.Get<int>("rank"));
}

TEST(ObjectLuaConverterTest, CheckValidWithoutAnObjectLogsAndAnswersFalse) {
    engine::Log::SetConsoleEnabled(false);
    engine::LogCapture log;
    ObjectToLuaCfg cfg;
    EXPECT_FALSE(cfg.CheckValid());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "[ObjectToLuaCfg CheckValid] 数据源不存在！"));
    EXPECT_EQ("", ObjectLuaConverter::Convert(cfg));
    cfg.SetObj(std::make_shared<const Unit>());
    // The object and its type must both be present: with the type cleared, the check fails
    // although the object is still set.
    cfg.sourceObjectType = nullptr;
    EXPECT_FALSE(cfg.CheckValid());
    cfg.Init();  // refreshes the type from the object
    EXPECT_TRUE(cfg.CheckValid());
}

TEST(JsonLuaConverterTest, CallsTheConvertFunctionsOfTheScriptAndReturnsTheirTexts) {
    binding::LuaEnv env;
    // Each function marks its result with its own prefix, so a call routed to the wrong one shows
    // in the text. New leaves a global instead: 10:2 means it got 10 and a table of two entries.
    env.DoString(
        "Convert = {}\n"
        "function Convert.New(n, words) newArgs = n .. ':' .. #words end\n"
        "function Convert.JsonDecode(s) return 'decoded ' .. s end\n"
        "function Convert.LuaLanguageIndexToJson(s) return 'index ' .. s end\n"
        "function Convert.NewLuaLanguageToJson(s) return 'lang ' .. s end\n"
        "function Convert.LuaDisplayToJson(s, p) return 'display ' .. s .. ' ' .. p end\n");
    JsonLuaConverter::Lua_ConvertNew(env);
    EXPECT_EQ("10:2", env.Global().Get<std::string>("newArgs"));
    EXPECT_EQ("decoded {}", JsonLuaConverter::Lua_JsonDecode(env, "{}"));
    EXPECT_EQ("index [1]", JsonLuaConverter::Lua_LanguageIndexToJson(env, "[1]"));
    EXPECT_EQ("lang x", JsonLuaConverter::Lua_NewLuaLanguageToJson(env, "x"));
    EXPECT_EQ("display d p/q", JsonLuaConverter::Lua_LuaDisplayToJson(env, "d", "p/q"));

    env.DoString("Convert.JsonDecode = nil; function Convert.NewLuaLanguageToJson() error('broken') end");
    EXPECT_THROW(JsonLuaConverter::Lua_JsonDecode(env, "{}"), binding::LuaException);
    EXPECT_THROW(JsonLuaConverter::Lua_NewLuaLanguageToJson(env, "x"), binding::LuaException);
}

TEST(ProjectConfigJsonTest, ReadsAndWritesProjectPath) {
    const auto config = QV::ProjectConfigJson::FromJson(R"({"ProjectPath": "/dev/project", "Other": 1})");
    ASSERT_TRUE(config);
    EXPECT_EQ("/dev/project", config->ProjectPath());
    EXPECT_EQ("/dev/project", QV::ProjectConfigJson::FromJson(config->ToJson())->ProjectPath());
    // A ProjectPath of the wrong type and text that does not parse both give an empty result; the
    // extra key above does no harm.
    EXPECT_FALSE(QV::ProjectConfigJson::FromJson(R"({"ProjectPath": 3})"));
    EXPECT_FALSE(QV::ProjectConfigJson::FromJson("not json"));
}

}  // namespace
}  // namespace Converter
