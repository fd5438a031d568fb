// The "rapidjson" module: JSON text to Lua values and back, over RapidJSON. Described in docs/lua-modules.md.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "binding/NativeModules.h"
#include "binding/detail/Invoke.h"
#include "binding/detail/Utf8.h"
#include "engine/content/JsonNumber.h"

namespace binding::detail {

namespace {

// Server data reaches decode: containers deeper than this fail cleanly. Encode uses the same bound,
// which also stops cycles.
constexpr int kMaxDepth = 512;

// Registry keys, one value each per interpreter.
const char kNullKey = 0;
// The address of each variable is the registry key, so it makes no difference that all of them
// hold zero.
const char kArrayMarkKey = 0;
const char kObjectMarkKey = 0;

// Encode recognises a mark by this metatable field and not by the metatable's identity, so a
// script's own metatable with the field set to "array" or "object" works the same way.
constexpr const char* kTypeField = "__jsontype";

// The index must be absolute, because the push below would shift a relative one. The comparison is
// raw, so no __eq metamethod runs.
bool IsNullSentinel(lua_State* L, int index) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kNullKey);
    const bool same = lua_rawequal(L, index, -1) != 0;
    lua_pop(L, 1);
    return same;
}

// Builds the Lua value of a document on the stack as RapidJSON reports it (iterative parse: no recursion).
class LuaBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LuaBuilder> {
  public:
    explicit LuaBuilder(lua_State* L) : L_(L) {}

    // Pushes the sentinel and not nil, because storing nil would lose the entry: [1,null,3] keeps
    // three elements and {"a":null} keeps its key.
    bool Null() {
        lua_rawgetp(L_, LUA_REGISTRYINDEX, &kNullKey);
        return Added();
    }
    bool Bool(bool b) {
        lua_pushboolean(L_, b ? 1 : 0);
        return Added();
    }
    // Under Decode's flags the reader reports every number through RawNumber, so it does not call
    // these typed overloads itself.
    bool Int(int i) { return Integer(i); }
    bool Uint(unsigned u) { return Integer(u); }
    bool Int64(int64_t i) { return Integer(i); }
    bool Uint64(uint64_t u) {
        // 9223372036854775807 still fits a Lua integer; 9223372036854775808 goes to the float
        // branch, where large values may be rounded.
        if (u <= static_cast<uint64_t>(INT64_MAX)) return Integer(static_cast<lua_Integer>(u));
        lua_pushnumber(L_, static_cast<lua_Number>(u));  // beyond Lua's integers
        return Added();
    }
    bool Double(double d) {
        lua_pushnumber(L_, d);
        return Added();
    }
    // Numbers arrive as text and are converted exactly by the engine's shared reader (RapidJSON's own precise
    // conversion has undefined behaviour on inputs such as "0e255").
    bool RawNumber(const char* text, rapidjson::SizeType size, bool) {
        return engine::json::SendNumber(*this, std::string_view(text, size), error_);
    }
    // The reader lets a lone low surrogate escape ("\uDEEE") through as bytes that are no UTF-8.
    bool String(const char* text, rapidjson::SizeType size, bool) {
        // Returning false stops the reader with a generic termination code; Decode then prefers
        // the message left in error_.
        if (!ValidText(text, size)) return false;
        lua_pushlstring(L_, text, size);
        return Added();
    }
    // The key is only pushed, without a call to Added: it waits on the stack until its value,
    // which may be a whole container, is finished above it.
    bool Key(const char* text, rapidjson::SizeType size, bool) {
        if (!ValidText(text, size)) return false;
        lua_pushlstring(L_, text, size);
        return true;
    }
    bool StartObject() { return Open(&kObjectMarkKey); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool StartArray() { return Open(&kArrayMarkKey); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    const char* Error() const { return error_; }

  private:
    bool ValidText(const char* text, rapidjson::SizeType size) {
        if (IsValidUtf8(std::string_view(text, size))) return true;
        error_ = "The surrogate pair in string is invalid.";
        return false;
    }
    bool Integer(lua_Integer value) {
        lua_pushinteger(L_, value);
        return Added();
    }
    bool Open(const void* mark) {
        // Checked before the push, so 512 open containers are accepted and the 513th is refused.
        if (open_.size() >= static_cast<size_t>(kMaxDepth)) {
            error_ = "nesting too deep";
            return false;
        }
        // Each level reserves its own slots: the new table, a pending key and a value or metatable
        // above them. Deep input therefore fails with a message and does not overrun the Lua
        // stack.
        if (!lua_checkstack(L_, 4)) {
            error_ = "out of Lua stack";
            return false;
        }
        lua_newtable(L_);
        lua_rawgetp(L_, LUA_REGISTRYINDEX, mark);  // decoded containers keep their kind for encode
        lua_setmetatable(L_, -2);
        // An array starts at 0, so its first element is stored at index 1. An object keeps -1
        // throughout, which is how Added tells the two apart.
        open_.push_back(mark == &kArrayMarkKey ? 0 : -1);
        return true;
    }
    // The container must leave open_ first, so that Added sees its parent as the innermost one and
    // stores the finished table there.
    bool Close() {
        open_.pop_back();
        return Added();
    }
    // The value on top joins its container (after its key, for objects); the root stays.
    bool Added() {
        // With nothing open the value is the document's root; it stays on top of the stack for
        // Decode to return.
        if (open_.empty()) return true;
        lua_Integer& last = open_.back();
        // For an array only the value is on top of the table; for an object the key lies between
        // them, hence -2 and -3. With a repeated key the later value overwrites the earlier:
        // {"a":1,"a":2} gives a = 2.
        if (last >= 0)
            lua_rawseti(L_, -2, ++last);
        else
            lua_rawset(L_, -3);
        return true;
    }

    lua_State* L_;
    std::vector<lua_Integer> open_;  // per open container: the last array index, or -1 for an object
    // Stays null when the reader itself finds the error; Decode then uses the reader's own text.
    const char* error_ = nullptr;
};

// Returns the value, or nil and a message with the byte offset when the text is bad. Only an
// argument that is not a string raises an error.
int Decode(lua_State* L) {
    const std::string_view json = CheckString(L, 1, "rapidjson.decode");
    const char* text = json.data();
    const size_t size = json.size();
    // Drops extra arguments but keeps the string at index 1: text points into Lua's memory and
    // must stay reachable while the builder allocates.
    lua_settop(L, 1);
    LuaBuilder builder(L);
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text, size);
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    std::string error;
    // For a failed parse this is where the reader stopped; the trailing data case below replaces
    // it.
    size_t offset = result.Offset();
    if (!result) {
        error = builder.Error() != nullptr ? builder.Error() : rapidjson::GetParseError_En(result.Code());
    } else if (stream.Tell() != size) {
        // The reader stops at a zero byte; anything after the document is an error.
        error = rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular);
        offset = stream.Tell();
    }
    if (!error.empty()) {
        // Removes the half-built containers and waiting keys, or the finished root when only the
        // trailing data was bad.
        lua_settop(L, 1);
        lua_pushnil(L);
        error += " (at offset " + std::to_string(offset) + ")";
        lua_pushlstring(L, error.data(), error.size());
        return 2;
    }
    return 1;
}

enum class Kind { Unmarked, Array, Object };

// Writes a Lua value by mutual recursion of Value and Table, which kMaxDepth bounds. The concrete
// writer type is a template parameter because RapidJSON's writers have no virtual methods: calls
// through a Writer reference would skip PrettyWriter's formatting.
template <typename Writer>
class Encoder {
  public:
    Encoder(lua_State* L, Writer& writer, bool sortKeys) : L_(L), writer_(writer), sortKeys_(sortKeys) {}

    // On success the Lua stack is as high as before, which the lua_next loops in Table rely on.
    // depth counts the tables around this value, 0 for the root.
    bool Value(int index, int depth) {
        // Made absolute because the calls below push values, after which -1 would name something
        // else.
        index = lua_absindex(L_, index);
        switch (lua_type(L_, index)) {
            case LUA_TNIL:
                return writer_.Null();
            case LUA_TBOOLEAN:
                return writer_.Bool(lua_toboolean(L_, index) != 0);
            case LUA_TNUMBER:
                // Integers and floats take separate paths, so 1 is written as 1 and 1.0 as 1.0,
                // and large integers lose no digits.
                if (lua_isinteger(L_, index)) return writer_.Int64(lua_tointeger(L_, index));
                if (!std::isfinite(lua_tonumber(L_, index))) return Fail("cannot encode NaN or infinity");
                return writer_.Double(lua_tonumber(L_, index));
            case LUA_TSTRING: {
                size_t size = 0;
                const char* text = lua_tolstring(L_, index, &size);
                // RapidJSON's SizeType is 32 bits wide, so a longer size would be cut by the cast
                // below.
                if (size > UINT32_MAX) return Fail("string too long");
                if (!IsValidUtf8({text, size})) return Fail("string is not valid UTF-8");
                return writer_.String(text, static_cast<rapidjson::SizeType>(size));
            }
            case LUA_TTABLE:
                return Table(index, depth + 1);
            case LUA_TUSERDATA:
            case LUA_TLIGHTUSERDATA:
                if (IsNullSentinel(L_, index)) return writer_.Null();
                [[fallthrough]];
            default:
                return Fail(std::string("cannot encode a ") + luaL_typename(L_, index));
        }
    }

    const std::string& Error() const { return error_; }

  private:
    // A key collected for sorting. integer and number keep the original key, since t[7] and t["7"]
    // are different entries although both have the text "7".
    struct KeyEntry {
        std::string text;
        bool integer;
        lua_Integer number;
    };

    bool Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    // The field is read raw, so an __index on the metatable's own metatable is not consulted. A
    // missing field or another string leaves the table Unmarked.
    Kind MarkOf(int index) {
        Kind kind = Kind::Unmarked;
        if (lua_getmetatable(L_, index)) {
            lua_pushstring(L_, kTypeField);
            if (lua_rawget(L_, -2) == LUA_TSTRING) {
                // The view points into the Lua string, so it is compared before the pop.
                const std::string_view mark = lua_tostring(L_, -1);
                if (mark == "array") kind = Kind::Array;
                if (mark == "object") kind = Kind::Object;
            }
            lua_pop(L_, 2);
        }
        return kind;
    }

    // Unmarked tables: an array when the keys are exactly 1..n, n > 0; otherwise an object ({} when empty).
    bool LooksLikeArray(int index, lua_Unsigned* length) {
        lua_Unsigned count = 0;
        lua_Integer largest = 0;
        bool array = true;
        lua_pushnil(L_);
        while (lua_next(L_, index) != 0) {
            ++count;
            if (array && lua_isinteger(L_, -2) && lua_tointeger(L_, -2) >= 1)
                largest = std::max(largest, lua_tointeger(L_, -2));
            else
                array = false;
            lua_pop(L_, 1);
        }
        *length = count;
        // Keys in a table are distinct, so count integers of at least 1 whose largest equals count
        // must be exactly 1..count. Keys 1, 2, 4 give count 3 and largest 4, hence an object.
        return array && count > 0 && static_cast<lua_Unsigned>(largest) == count;
    }

    bool Table(int index, int depth) {
        // A table that contains itself ends here too, once the recursion has passed 512 levels.
        if (depth > kMaxDepth) return Fail("tables nested too deeply (or a cycle)");
        if (!lua_checkstack(L_, 6)) return Fail("out of Lua stack");
        const Kind kind = MarkOf(index);
        lua_Unsigned length = 0;
        const bool array = kind == Kind::Array || (kind == Kind::Unmarked && LooksLikeArray(index, &length));
        if (array) {
            // A marked array skips the key scan: entries outside 1..length are left out, a hole
            // below length is written as null, and an empty table gives [].
            if (kind == Kind::Array) length = lua_rawlen(L_, index);
            writer_.StartArray();
            for (lua_Unsigned i = 1; i <= length; ++i) {
                lua_rawgeti(L_, index, static_cast<lua_Integer>(i));
                const bool ok = Value(-1, depth);
                lua_pop(L_, 1);
                if (!ok) return false;
            }
            return writer_.EndArray();
        }
        writer_.StartObject();
        if (!sortKeys_) {
            lua_pushnil(L_);
            while (lua_next(L_, index) != 0) {
                // A failure may leave the key and value on the stack; that does no harm, since
                // EncodeWith pushes its two results on top and returns just those.
                if (!WriteKey(-2) || !Value(-1, depth)) return false;
                lua_pop(L_, 1);
            }
            return writer_.EndObject();
        }
        std::vector<KeyEntry> keys;
        lua_pushnil(L_);
        while (lua_next(L_, index) != 0) {
            // Only the value is popped; the key stays on top for KeyOf to read and for the next
            // lua_next call.
            lua_pop(L_, 1);
            KeyEntry entry;
            if (!KeyOf(-1, &entry)) return false;
            keys.push_back(std::move(entry));
        }
        // Integer keys sort by their text as well, so 10 comes before 2.
        std::sort(keys.begin(), keys.end(),
                  [](const KeyEntry& a, const KeyEntry& b) { return a.text < b.text; });
        for (const KeyEntry& key : keys) {
            writer_.Key(key.text.data(), static_cast<rapidjson::SizeType>(key.text.size()));
            // The lookup uses the key's original type; the text of an integer key would find a
            // different entry or none.
            if (key.integer)
                lua_pushinteger(L_, key.number);
            else
                lua_pushlstring(L_, key.text.data(), key.text.size());
            lua_rawget(L_, index);
            const bool ok = Value(-1, depth);
            lua_pop(L_, 1);
            if (!ok) return false;
        }
        return writer_.EndObject();
    }

    // Keys are read without converting them in place, which would break the traversal.
    bool KeyOf(int index, KeyEntry* entry) {
        if (lua_type(L_, index) == LUA_TSTRING) {
            size_t size = 0;
            const char* text = lua_tolstring(L_, index, &size);
            if (size > UINT32_MAX) return Fail("key too long");
            if (!IsValidUtf8({text, size})) return Fail("key is not valid UTF-8");
            *entry = {std::string(text, size), false, 0};
            return true;
        }
        if (lua_isinteger(L_, index)) {
            *entry = {std::to_string(lua_tointeger(L_, index)), true, lua_tointeger(L_, index)};
            return true;
        }
        // Floats such as 1.5 and booleans end up here and fail the whole encode; they are not
        // skipped.
        return Fail(std::string("cannot encode a table key of type ") + luaL_typename(L_, index));
    }

    bool WriteKey(int index) {
        KeyEntry entry;
        if (!KeyOf(index, &entry)) return false;
        return writer_.Key(entry.text.data(), static_cast<rapidjson::SizeType>(entry.text.size()));
    }

    lua_State* L_;
    Writer& writer_;
    bool sortKeys_;
    std::string error_;
};

template <typename Writer>
int EncodeWith(lua_State* L, bool sortKeys) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    Encoder<Writer> encoder(L, writer, sortKeys);
    // On failure the partly written buffer is simply dropped, and the script gets nil and a
    // message.
    if (!encoder.Value(1, 0)) {
        lua_pushnil(L);
        // The fallback covers a writer call that returned false without any message from Fail.
        const std::string& error = encoder.Error().empty() ? std::string("cannot encode") : encoder.Error();
        lua_pushlstring(L, error.data(), error.size());
        return 2;
    }
    lua_pushlstring(L, buffer.GetString(), buffer.GetSize());
    return 1;
}

// Lua truth applies: everything except nil and false turns the option on, even 0.
bool Option(lua_State* L, int options, const char* name) {
    lua_getfield(L, options, name);
    const bool on = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return on;
}

int Encode(lua_State* L) {
    const int optionsType = lua_type(L, 2);
    if (optionsType != LUA_TNONE && optionsType != LUA_TNIL && optionsType != LUA_TTABLE)
        throw std::runtime_error("bad argument #2 to 'rapidjson.encode' (table expected, got " +
                                 TypeNameAt(L, 2) + ")");
    const bool pretty = optionsType == LUA_TTABLE && Option(L, 2, "pretty");
    const bool sortKeys = optionsType == LUA_TTABLE && Option(L, 2, "sort_keys");
    // The options must be read before this drops them. It also fills in a missing first argument
    // with nil, so encode() returns "null".
    lua_settop(L, 1);
    // Strings are checked for UTF-8 before writing: the packaged PrettyWriter does not build with the
    // writer's own validation flag.
    using Compact = rapidjson::Writer<rapidjson::StringBuffer>;
    using Pretty = rapidjson::PrettyWriter<rapidjson::StringBuffer>;
    return pretty ? EncodeWith<Pretty>(L, sortKeys) : EncodeWith<Compact>(L, sortKeys);
}

// array(t) and object(t): give t the mark's metatable and return it; no argument makes a new table.
int Mark(lua_State* L, const void* key, const char* function) {
    if (lua_isnoneornil(L, 1)) {
        // Clears a nil argument first, so that the new table lands at index 1, where the code
        // below expects it.
        lua_settop(L, 0);
        lua_newtable(L);
    } else if (lua_type(L, 1) != LUA_TTABLE) {
        throw std::runtime_error(std::string("bad argument #1 to '") + function + "' (table expected, got " +
                                 TypeNameAt(L, 1) + ")");
    }
    lua_settop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, key);
    // Changes the caller's own table, replacing a metatable it already had; every table of one
    // kind shares the same mark.
    lua_setmetatable(L, 1);
    return 1;
}

int MarkArray(lua_State* L) {
    return Mark(L, &kArrayMarkKey, "rapidjson.array");
}
int MarkObject(lua_State* L) {
    return Mark(L, &kObjectMarkKey, "rapidjson.object");
}

int NullToString(lua_State* L) {
    lua_pushliteral(L, "null");
    return 1;
}

// Creates the mark once per interpreter; opening the module again keeps the existing one.
void EnsureMark(lua_State* L, const void* key, const char* kind) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) != LUA_TNIL) {
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushstring(L, kind);
    lua_setfield(L, -2, kTypeField);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

int Open(lua_State* L) {
    EnsureStack(L, 4);
    EnsureMark(L, &kArrayMarkKey, "array");
    EnsureMark(L, &kObjectMarkKey, "object");
    // An existing sentinel is reused, since values decoded earlier must still compare equal to
    // rapidjson.null. Either way the sentinel is on top after this block.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kNullKey) == LUA_TNIL) {
        lua_pop(L, 1);
        lua_newuserdatauv(L, 0, 0);
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, &NullToString);
        lua_setfield(L, -2, "__tostring");
        lua_pushliteral(L, "rapidjson.null");
        lua_setfield(L, -2, "__name");
        lua_setmetatable(L, -2);
        // lua_rawsetp pops what it stores, so a copy goes to the registry and the original remains
        // for the module table.
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kNullKey);
    }
    lua_createtable(L, 0, 5);
    // Moves the module table below the sentinel, so that lua_setfield can pop the sentinel into
    // it.
    lua_insert(L, -2);
    lua_setfield(L, -2, "null");
    const luaL_Reg functions[] = {{"decode", &Thunk<&Decode>},
                                  {"encode", &Thunk<&Encode>},
                                  {"array", &Thunk<&MarkArray>},
                                  {"object", &Thunk<&MarkObject>},
                                  {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
    return 1;
}

}  // namespace

}  // namespace binding::detail

// Goes through Thunk as well, so a C++ exception while opening reaches the script as a Lua error.
extern "C" int luaopen_rapidjson(lua_State* L) {
    return binding::detail::Thunk<&binding::detail::Open>(L);
}
