/*
 * Runs Lua scripts against the rapidjson module and turns a script error into a test failure. The
 * fixture registers the module's open function and stores the loaded module in the Lua global
 * json, which the scripts then use directly. What is expected is asserted in Lua; the C++ side
 * supplies the environment, the case's name and the reporting. The cases run one after another in
 * the same LuaEnv, so a script keeps its own variables local and leaves the global json as it
 * found it.
 */
#include <gtest/gtest.h>

#include <string>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "binding/NativeModules.h"

namespace binding {
namespace {

class RapidJsonModuleTest : public testing::Test {
  protected:
    void SetUp() override {
        // Registered before the script below runs, because that script's require looks the module
        // up under this same name.
        env.RegisterModule("rapidjson", luaopen_rapidjson);
        // json has to be a global: each case is a chunk of its own, and a local declared here
        // would end with this chunk.
        env.DoString("json = require('rapidjson')");
    }
    LuaEnv env;
};

// Each case is a script that asserts what it expects.
struct Case {
    // Shown with a failure through SCOPED_TRACE, so it should say which rule broke.
    const char* name;
    // Text in a script is unescaped up to three times: by C++, by Lua, then by the JSON reader.
    // Four backslashes before u00e9 here become two in the Lua source and one in the JSON text,
    // which the decoder reads as an escape. Two backslashes before u{e9} become Lua's own escape,
    // so the decoder gets the UTF-8 bytes themselves.
    const char* script;
};

// Some checks need a second look. Zero compares equal to negative zero, so the sign is tested by
// dividing: 1 / -0.0 is -math.huge. Error offsets count from 0: in '[1, 9e308]' the number that is
// too big starts at offset 4. Nesting is tried at 500 levels, which must decode, and at 600, which
// must be refused, so the limit may lie anywhere between. Where an assert has a second argument,
// that value becomes the failure's message.
const Case kCases[] = {
    {"integers stay integers, floats stay floats",
     "local v = json.decode('{\"i\": 3, \"f\": 3.0, \"big\": 9223372036854775807, \"neg\": -5, \"e\": "
     "1e2}')\n"
     "assert(math.type(v.i) == 'integer' and math.type(v.f) == 'float' and math.type(v.e) == 'float')\n"
     "assert(v.big == math.maxinteger and v.neg == -5)\n"
     "assert(json.encode(3) == '3' and json.encode(3.0) == '3.0' and json.encode(-0.5) == '-0.5')\n"
     "assert(json.encode(math.mininteger) == '-9223372036854775808')"},
    {"beyond 64 bits a number is a float",
     "local v = json.decode('18446744073709551615'); assert(math.type(v) == 'float')"},
    {"numbers read exactly, zero significands with large exponents too",
     "local v = json.decode('[-0E140, 0e55, 5e-324, 1e308, 0.1, 9007199254740993, -0.0, 1e-400]')\n"
     "assert(math.type(v[1]) == 'float' and v[1] == 0 and 1 / v[1] == -math.huge)\n"
     "assert(v[2] == 0 and 1 / v[2] == math.huge and v[3] == 5e-324 and v[3] > 0)\n"
     "assert(v[4] == 1e308 and v[5] == 0.1 and 1 / v[7] == -math.huge and v[8] == 0)\n"
     "assert(math.type(v[6]) == 'integer' and v[6] == 9007199254740993)\n"
     "local n, err = json.decode('[1, 9e308]')\n"
     "assert(n == nil and err == 'Number too big to be stored in double. (at offset 4)', err)"},
    {"null is a sentinel that keeps its place",
     "local v = json.decode('[1, null, 3]')\n"
     "assert(#v == 3 and v[2] == json.null and tostring(json.null) == 'null')\n"
     "assert(json.decode('null') == json.null and json.decode('{\"k\": null}').k == json.null)\n"
     "assert(json.encode({1, json.null, 3}) == '[1,null,3]' and json.encode(nil) == 'null')"},
    {"marks decide how empty tables encode",
     "assert(json.encode(json.array({})) == '[]' and json.encode(json.object({})) == '{}')\n"
     "assert(json.encode({}) == '{}' and json.encode(json.array()) == '[]')\n"
     "assert(json.encode(json.object({1, 2})) == '{\"1\":1,\"2\":2}')\n"
     "assert(json.encode(json.array({1, nil, 3})) == '[1,null,3]')"},
    {"decoded containers keep their kind",
     "assert(json.encode(json.decode('[]')) == '[]' and json.encode(json.decode('{}')) == '{}')\n"
     "assert(json.encode(json.decode('{\"a\":[[],{}]}')) == '{\"a\":[[],{}]}')"},
    {"tables with keys 1..n are arrays, others objects",
     "assert(json.encode({1, 2, 3}) == '[1,2,3]' and json.encode({[1] = 'a', [3] = 'c'}):sub(1, 1) == '{')\n"
     "assert(json.encode({a = 1}) == '{\"a\":1}')"},
    {"UTF-8 and escapes",
     "assert(json.decode('\"\\\\u00e9\\\\ud83d\\\\ude00\"') == '\\u{e9}\\u{1F600}')\n"
     "assert(json.decode('\"caf\\u{e9}\"') == 'caf\\u{e9}' and json.encode('caf\\u{e9}') == "
     "'\"caf\\u{e9}\"')\n"
     "assert(json.encode('a\"\\\\\\n\\0') == '\"a\\\\\"\\\\\\\\\\\\n\\\\u0000\"')\n"
     "assert(json.decode('\"a\\\\u0000b\"') == 'a\\0b')"},
    {"sorted and pretty output",
     "assert(json.encode({b = 1, a = {d = 2, c = 3}}, {sort_keys = true}) == "
     "'{\"a\":{\"c\":3,\"d\":2},\"b\":1}')\n"
     "local p = json.encode({a = {1}}, {pretty = true, sort_keys = true})\n"
     "assert(p == '{\\n    \"a\": [\\n        1\\n    ]\\n}', p)"},
    {"round trips",
     "local text = '{\"a\":[1,2.5,\"x\",true,false,null,{}],\"b\":{\"c\":[]},\"d\":\"\\\\u00e9\"}'\n"
     "local once = json.encode(json.decode(text), {sort_keys = true})\n"
     "assert(once == json.encode(json.decode(once), {sort_keys = true}))\n"
     "assert(once == '{\"a\":[1,2.5,\"x\",true,false,null,{}],\"b\":{\"c\":[]},\"d\":\"\\u{e9}\"}', once)"},
    {"malformed text gives nil and a message",
     "for _, text in ipairs({'', '{', '[1,]', '{\"a\" 1}', 'nul', '\"\\255\"', '\"\\\\ud800\"', '[1] 2', "
     "'[1]\\0', '01', string.rep('[', 100000)}) do\n"
     "  local v, err = json.decode(text)\n"
     "  assert(v == nil and type(err) == 'string' and err:find('offset'), text)\n"
     "end\n"
     "local v, err = json.decode(string.rep('[', 600) .. string.rep(']', 600))\n"
     "assert(v == nil and err:find('nesting too deep'), err)\n"
     "assert(json.decode(string.rep('[', 500) .. string.rep(']', 500)) ~= nil)"},
    {"what cannot be encoded gives nil and a message",
     "local cyclic = {}; cyclic.self = cyclic\n"
     "for _, v in ipairs({function() end, cyclic, 0/0, 1/0, '\\255', {[1.5] = 1}, {[true] = 1}, "
     "coroutine.create(print)}) do\n"
     "  local text, err = json.encode(v)\n"
     "  assert(text == nil and type(err) == 'string', tostring(v))\n"
     "end"},
    {"wrong argument types raise errors",
     "assert(not pcall(json.decode, 5) and not pcall(json.decode))\n"
     "local ok, err = pcall(json.encode, 1, 'pretty')\n"
     "assert(not ok and err:find(\"bad argument #2 to 'rapidjson.encode'\", 1, true), err)"},
};

TEST_F(RapidJsonModuleTest, BehavesAsTheCasesSay) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        try {
            // A failed assert in the script arrives here as a LuaException and ends that script at
            // once, so its later asserts are not tried.
            env.DoString(c.script, "case");
        } catch (const LuaException& e) {
            // ADD_FAILURE is not fatal: the loop goes on, and one run shows every case that fails
            // with a LuaException.
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace
}  // namespace binding
