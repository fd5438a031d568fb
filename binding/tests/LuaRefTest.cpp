/*
 * Checks how C++ values are converted on their way into Lua and back, through function calls and
 * table fields. The fixture defines three script helpers: echo returns its arguments unchanged, so
 * a call through it exercises both directions, while kind and size report how a value looks to a
 * script. Conversions that cannot be made must end in a LuaException whose message says which
 * result or field was wrong. The remaining tests cover allocation during calls, metamethods, and
 * references used with the wrong interpreter.
 */
#include "binding/LuaRef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "binding/LuaEnv.h"
#include "engine/core/Describe.h"

namespace binding {

struct Reward {
    std::string item;
    int count = 0;
    std::optional<double> bonus;
    // Compares all three members, which is what lets EXPECT_EQ judge a round trip.
    bool operator==(const Reward&) const = default;
};
// The listed names are the keys a script sees, as in r.item, and the names that conversion errors
// quote.
QV_DESCRIBE(Reward, item, count, bonus)

namespace {

using testing::HasSubstr;

// On is 3 rather than 1, so its number is neither its position in the list nor a default zero.
enum class Mode { Off = 0, On = 3 };

class LuaFunctionTest : public testing::Test {
  protected:
    void SetUp() override {
        // math.type gives "integer" or "float" for numbers and nil for other values, so kind falls
        // back to type() for those.
        env.DoString(
            "function echo(...) return ... end\n"
            "function kind(v) return math.type(v) or type(v) end\n"
            "function size(t) return #t end\n");
        echo = env.Global().GetFunction("echo");
    }
    // The same T is pushed and read, so a mistake made alike in both directions would cancel out
    // here. ValuesReachScriptsAsTheirLuaKinds looks at values from the script's side for that
    // reason.
    template <typename T>
    T RoundTrip(const T& value) {
        return echo.Call<T>(value);
    }
    // Declared before echo, so echo is destroyed first, while its interpreter still exists.
    LuaEnv env;
    LuaFunction echo;
};

TEST_F(LuaFunctionTest, TypedValuesRoundTripThroughLua) {
    EXPECT_EQ(INT64_MAX, RoundTrip<int64_t>(INT64_MAX));
    EXPECT_EQ(INT64_MIN, RoundTrip<int64_t>(INT64_MIN));
    EXPECT_EQ(255, RoundTrip<uint8_t>(255));
    EXPECT_EQ(0.1, RoundTrip(0.1));
    EXPECT_EQ(true, RoundTrip(true));
    // The explicit length keeps the bytes after the embedded zero; built from the literal alone,
    // the string would end after "a".
    const std::string bytes("a\0b\xff\x80", 5);  // 8-bit clean
    EXPECT_EQ(bytes, RoundTrip(bytes));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 7}), RoundTrip(std::vector<uint8_t>{0, 255, 7}));
    EXPECT_EQ(std::nullopt, RoundTrip(std::optional<int>()));
    EXPECT_EQ(5, RoundTrip(std::optional<int>(5)));
    // The empty inner vector must come back as an empty list, not as a gap that cuts the outer one
    // short.
    EXPECT_EQ((std::vector<std::vector<int>>{{1}, {}, {2, 3}}),
              RoundTrip(std::vector<std::vector<int>>{{1}, {}, {2, 3}}));
    EXPECT_EQ((std::map<std::string, int>{{"a", 1}, {"b", 2}}),
              RoundTrip(std::map<std::string, int>{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(glm::vec3(1.5f, -2.f, 3.f), RoundTrip(glm::vec3(1.5f, -2.f, 3.f)));
    EXPECT_EQ(glm::quat(0.5f, 0.1f, 0.2f, 0.3f), RoundTrip(glm::quat(0.5f, 0.1f, 0.2f, 0.3f)));
    EXPECT_EQ((Reward{"gem", 3, 0.5}), RoundTrip(Reward{"gem", 3, 0.5}));
    EXPECT_EQ(Mode::On, RoundTrip(Mode::On));
}

TEST_F(LuaFunctionTest, ValuesReachScriptsAsTheirLuaKinds) {
    LuaFunction kind = env.Global().GetFunction("kind");
    LuaFunction size = env.Global().GetFunction("size");
    EXPECT_EQ("integer", kind.Call<std::string>(int64_t{3}));
    // 3.0 stays a float although its value is whole: the C++ type decides the kind, not the
    // number.
    EXPECT_EQ("float", kind.Call<std::string>(3.0));
    EXPECT_EQ("integer", kind.Call<std::string>(Mode::On));
    EXPECT_EQ("nil", kind.Call<std::string>(nullptr));
    EXPECT_EQ("string", kind.Call<std::string>("text"));
    EXPECT_EQ(3, size.Call<int>(glm::vec3(0.f)));  // vectors are arrays of numbers
    EXPECT_EQ(4, size.Call<int>(glm::quat()));
    // Concatenation also shows the number's kind: an integer count gives "gem3", a float would
    // give "gem3.0".
    env.DoString("function field(r) return r.item .. r.count end");
    EXPECT_EQ("gem3", env.Global().GetFunction("field").Call<std::string>(Reward{"gem", 3, {}}));
}

TEST_F(LuaFunctionTest, SeveralResultsComeBackAsATuple) {
    env.DoString("function two() return 1, 'a', nil end");
    // Each tuple element reads one result with its own type. The last result is nil, which an
    // optional accepts and a plain int would refuse.
    const auto [n, s, nothing] =
        env.Global().GetFunction("two").Call<std::tuple<int, std::string, std::optional<int>>>();
    EXPECT_EQ(1, n);
    EXPECT_EQ("a", s);
    EXPECT_EQ(std::nullopt, nothing);
}

TEST_F(LuaFunctionTest, ResultOfTheWrongTypeThrows) {
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // echo hands each argument back, so the wrong type is met only when the result is read. 300 is
    // above the uint8_t limit of 255, and a call without arguments yields no result, which reads
    // as nil. For nested values the message also names the element or field at fault.
    const Case cases[] = {
        {[&] { echo.Call<int>("x"); }, "bad result #1 (number expected, got string)"},
        {[&] { echo.Call<int>(1.5); }, "bad result #1 (number has no integer representation)"},
        {[&] { echo.Call<uint8_t>(300); }, "bad result #1 (integer out of range)"},
        {[&] { echo.Call<int>(); }, "bad result #1 (number expected, got nil)"},
        {[&] { echo.Call<glm::vec2>(std::vector<int>{1}); },
         "bad result #1 (array of 2 numbers, element 2: number expected, got nil)"},
        {[&] {
             echo.Call<Reward>(std::map<std::string, std::string>{{"count", "x"}});
         },
         "bad result #1 (field 'count': number expected, got string)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const LuaException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.message));
        }
    }
    EXPECT_EQ(2, echo.Call<int>(2.0));  // a float with an integer value is an integer
}

// Integers read back from scripts: each type's range, where a signed 32-bit value also takes the upper half
// of the unsigned range as the same bits (hex literals such as 0xFFCC00FF).
TEST_F(LuaFunctionTest, IntegersAreReadWithinTheirTypesRange) {
    struct Case {
        const char* literal;
        std::function<int64_t(const LuaFunction&)> read;  // the value read, or throws
        std::optional<int64_t> expected;                  // nullopt: out of range
    };
    // The argument serves only to name a type. Each reader widens its result to int64_t, so one
    // column of expected values fits all the types, UINT32_MAX included.
    const auto as = [](auto type) {
        return [](const LuaFunction& f) -> int64_t { return f.Call<decltype(type)>(); };
    };
    // 0xFFCC00FF is 4291559679; less 2^32 that is -3407617, the same 32 bits read as signed.
    // 0xFFFFFFFF is the last value to wrap and 0x100000000 the first refused. It works one way
    // only: -1 is not accepted as a uint32_t.
    const Case cases[] = {
        {"0xFFCC00FF", as(int32_t{}), int64_t{-3407617}},
        {"0xFFFFFFFF", as(int32_t{}), int64_t{-1}},
        {"0x80000000", as(int32_t{}), int64_t{INT32_MIN}},
        {"-2147483648", as(int32_t{}), int64_t{INT32_MIN}},
        {"0x100000000", as(int32_t{}), std::nullopt},
        {"-2147483649", as(int32_t{}), std::nullopt},
        {"0xFFFFFFFF", as(uint32_t{}), int64_t{UINT32_MAX}},
        {"-1", as(uint32_t{}), std::nullopt},
        {"0x100000000", as(uint32_t{}), std::nullopt},
        {"0xFFFF", as(int16_t{}), std::nullopt},  // only 32-bit values wrap
        {"0x80", as(int8_t{}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        // The literal is compiled by Lua itself, so the value read is the one a script author
        // would get.
        const LuaFunction f = env.LoadString(std::string("return ") + c.literal, "literal");
        if (c.expected) {
            EXPECT_EQ(*c.expected, c.read(f));
        } else {
            try {
                c.read(f);
                ADD_FAILURE() << "no exception";
            } catch (const LuaException& e) {
                EXPECT_THAT(e.Message(), HasSubstr("integer out of range"));
            }
        }
    }
}

TEST_F(LuaFunctionTest, CallingAStoredFunctionAllocatesNothing) {
    env.DoString("calls = 0; function LuaUpdate() calls = calls + 1 end");
    // Fetched once, outside the measured loop, so that looking the function up is not part of what
    // is counted.
    LuaFunction update = env.Global().GetFunction("LuaUpdate");
    lua_State* L = env.State();
    // Stands in front of the interpreter's own allocator and keeps what is needed to forward to it
    // and to put it back.
    struct Counter {
        lua_Alloc inner;
        void* innerData;
        int allocations = 0;
    } counter;
    counter.inner = lua_getallocf(L, &counter.innerData);
    lua_setallocf(
        L,
        [](void* ud, void* ptr, size_t oldSize, size_t newSize) {
            auto* c = static_cast<Counter*>(ud);
            // Only growth counts; shrinking a block, or freeing it with a new size of 0, does not.
            if (newSize > oldSize) ++c->allocations;
            // The original allocator still does the work, so blocks made before, during and after
            // the swap all belong to it.
            return c->inner(c->innerData, ptr, oldSize, newSize);
        },
        &counter);
    update.Call();  // the first call may grow the stack
    counter.allocations = 0;
    for (int i = 0; i < 1000; ++i) update.Call();
    // Must happen before counter goes out of scope: the fixture's interpreter lives on after this
    // body and would otherwise call the hook with a dangling pointer when it frees its memory.
    lua_setallocf(L, counter.inner, counter.innerData);
    EXPECT_EQ(0, counter.allocations);
    // One warm-up call plus 1000 measured ones.
    EXPECT_EQ(1001, env.Global().Get<int>("calls"));
}

TEST_F(LuaFunctionTest, AnythingCallableIsAFunction) {
    // Lua passes the table itself as self, so the 4 from C++ arrives as x and the result is 8.
    env.DoString("callable = setmetatable({}, {__call = function(self, x) return x * 2 end})");
    EXPECT_EQ(8, env.Global().GetFunction("callable").Call<int>(4));
}

TEST(LuaTableTest, FieldsAreReadAndWrittenThroughMetamethods) {
    LuaEnv env;
    env.DoString(
        "base = {greet = function() return 'hi' end}\n"
        "obj = setmetatable({}, {__index = base})\n"
        "log = {}; proxy = setmetatable({}, {__newindex = function(t, k, v) log[#log + 1] = k end})\n"
        "bad = setmetatable({}, {__index = function() error('no such field') end})\n"
        "num = {LuaUpdate = 5}");
    LuaTable global = env.Global();
    // obj itself is empty; greet is found only because the read follows __index to base.
    EXPECT_EQ("hi", global.GetTable("obj").GetFunction("greet").Call<std::string>());
    // The handler logs the key and stores nothing in proxy, so finding "written" in log proves
    // that Set went through __newindex.
    global.GetTable("proxy").Set("written", 1);
    EXPECT_EQ("written", global.GetTable("log").Get<std::string>(int64_t{1}));

    EXPECT_FALSE(global.GetFunction("missing"));  // nil reads empty
    try {
        // A missing field gives an empty function, but one that holds something not callable is an
        // error.
        global.GetTable("num").GetFunction("LuaUpdate");
        ADD_FAILURE() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_EQ("field 'LuaUpdate': function expected, got number", e.Message());
    }
    try {
        // The error is raised by a script handler during a plain field read, and must still reach
        // C++ as an exception.
        global.GetTable("bad").Get<int>("x");
        ADD_FAILURE() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_THAT(e.Message(), HasSubstr("no such field"));
    }
}

TEST(LuaTableTest, AReferenceOfAnotherInterpreterIsRefused) {
    LuaEnv first;
    LuaEnv second;
    LuaTable table = first.NewTable();
    // A table belongs to the interpreter that made it, so storing it in another is refused with a
    // C++ argument error, not a LuaException.
    EXPECT_THROW(second.Global().Set("t", table), std::invalid_argument);
    second.DoString("x = 1");  // the refused call left the stack as it was
    EXPECT_EQ(0, lua_gettop(second.State()));
}

}  // namespace
}  // namespace binding
