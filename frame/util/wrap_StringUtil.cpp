// How scripts see the string helpers: StringUtil (texts in, texts out: the scripts convert the parts they
// need), the in-place sorts LSD, MSD and TWRQuickSort over arrays of strings, and
// ShaderVariantCollectionUtil.GetLegalFileName. Separator characters are one-character strings; Split takes
// any number of them, each string giving all of its characters.
#include "frame/util/StringUtil.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <lua.hpp>

#include "binding/ClassBinder.h"
#include "binding/LuaRef.h"
#include "frame/util/ShaderVariantCollectionUtil.h"
#include "frame/util/StringSorts.h"
#include "frame/util/detail/Utf8Text.h"

namespace QV {
namespace {

// One separator: a string of exactly one character (code point).
struct Separator {
    // Wrapped in its own type so that the argument reader specialised below is chosen for it, and
    // not one for plain numbers.
    char32_t c = 0;
};

// Every argument from here to the last one, each a string of separator characters.
struct Separators {
    std::vector<char32_t> chars;
};

// Malformed bytes do not fail: each malformed sequence becomes one U+FFFD in the result.
std::vector<char32_t> CharactersOf(std::string_view text) {
    std::vector<char32_t> out;
    for (size_t at = 0; at < text.size();) out.push_back(QVFramework::detail::DecodeUtf8(text, at));
    return out;
}

// An array of strings sorted in place: the strings, and the table they came from to write them back into.
struct StringArray {
    // Copies owned by this struct, so sorting them does not change the Lua table until WriteBack
    // runs.
    std::vector<std::string> strings;
    binding::LuaTable table;
    void WriteBack() const {
        // Lua arrays start at 1, so strings[0] goes to index 1. A sort only reorders, so the same
        // number of entries is written as was read.
        for (size_t i = 0; i < strings.size(); ++i) table.Set(static_cast<int64_t>(i + 1), strings[i]);
    }
};

}  // namespace
}  // namespace QV

// The specialisations of Stack must come before the lambdas that take these types, because binding
// those lambdas needs them.
template <>
struct binding::Stack<QV::Separator> {
    static QV::Separator Get(lua_State* L, int index) {
        // Checked by exact type, so the number 1 is refused and not read as "1".
        if (lua_type(L, index) != LUA_TSTRING) detail::ThrowTypeError(L, index, "one-character string");
        const std::vector<char32_t> chars = QV::CharactersOf(Stack<std::string_view>::Get(L, index));
        // Counts characters, not bytes: "，" is three bytes but passes, while "" and "ab" are
        // refused.
        if (chars.size() != 1) throw detail::TypeError("one-character string expected");
        return {chars[0]};
    }
};

template <>
struct binding::Stack<QV::Separators> {
    static QV::Separators Get(lua_State* L, int index) {
        QV::Separators out;
        // Reads up to the top of the stack, so a Separators parameter has to be the last one of
        // its function. With no arguments left the loop does not run and chars stays empty, which
        // makes Split use its default '|'.
        const int top = lua_gettop(L);
        for (int i = index; i <= top; ++i) {
            // Numbers the separators from 1, not by argument: when they begin at argument 2, a bad
            // argument 4 is reported as separator 3.
            if (lua_type(L, i) != LUA_TSTRING)
                detail::ThrowNested("separator " + std::to_string(i - index + 1),
                                    detail::TypeError("string expected, got " + detail::TypeNameAt(L, i)));
            for (char32_t c : QV::CharactersOf(Stack<std::string_view>::Get(L, i))) out.chars.push_back(c);
        }
        return out;
    }
};

template <>
struct binding::Stack<QV::StringArray> {
    static QV::StringArray Get(lua_State* L, int index) {
        if (lua_type(L, index) != LUA_TTABLE) detail::ThrowTypeError(L, index, "table");
        // Made absolute because the loop pushes elements: a relative -1 would then mean the
        // element and not the table.
        index = lua_absindex(L, index);
        // One slot is enough, since each element is popped before the next is pushed.
        detail::EnsureStack(L, 1);
        QV::StringArray out;
        // The raw length ignores a __len metamethod, in keeping with the raw reads below.
        const lua_Unsigned size = lua_rawlen(L, index);
        for (lua_Unsigned i = 1; i <= size; ++i) {
            lua_rawgeti(L, index, static_cast<lua_Integer>(i));
            // Numbers are refused as well, so an array that mixes types fails before any sorting
            // or writing back.
            if (lua_type(L, -1) != LUA_TSTRING)
                detail::ThrowNested("element " + std::to_string(i),
                                    detail::TypeError("string expected, got " + detail::TypeNameAt(L, -1)));
            out.strings.push_back(Stack<std::string>::Get(L, -1));
            lua_pop(L, 1);
        }
        // Keeps a reference to the same table, so the sorted strings land in the array the script
        // passed.
        out.table = LuaTable::FromStack(L, index);
        return out;
    }
};

namespace QV {
namespace {

// Picks the vec3 or vec4 text by the number of components, so {1, 2, 3} takes the first form and
// {1, 2} throws.
std::string VectorText(const std::vector<float>& v) {
    if (v.size() == 3) return StringUtil::ToStringExtend(glm::vec3(v[0], v[1], v[2]));
    if (v.size() == 4) return StringUtil::ToStringExtend(glm::vec4(v[0], v[1], v[2], v[3]));
    throw std::invalid_argument("a vector of 3 or 4 numbers expected");
}

}  // namespace

void WrapStringUtil(binding::LuaEnv& env) {
    binding::ClassBinder<StringUtil>(env, "StringUtil")
        .StaticFunction("Split",
                        [](std::string_view str, const Separators& separators) {
                            // The characters of all separator arguments form one set: passing ",;"
                            // and "|" cuts at any of the three.
                            return StringUtil::Split<std::string>(str, separators.chars);
                        })
        .StaticFunction("SplitToDict",
                        [](std::string_view str, Separator delimeter1, Separator delimeter2) {
                            // Keys and values both stay strings. With ';' and '=', "a=1;b" gives a
                            // the value "1" and b an empty string.
                            return StringUtil::SplitToDict<std::string, std::string>(str, delimeter1.c,
                                                                                     delimeter2.c);
                        })
        .StaticFunction(
            "DictToSplitStr",
            [](const std::map<std::string, std::string>& dict, Separator delimeter1, Separator delimeter2) {
                // The std::map parameter orders entries by key, so the text does not depend on
                // Lua's table order: b=2 and a=1 give "a=1;b=2;".
                return StringUtil::DictToSplitStr(dict, delimeter1.c, delimeter2.c);
            })
        .StaticFunction("ToStringExtend", &VectorText)
        .StaticFunction("IsContainsElement",
                        [](std::string_view str, const std::vector<std::string>& list) {
                            return StringUtil::IsContainsElement(str, list);
                        })
        .StaticFunction("IsContains",
                        [](std::string_view numberStr, std::string_view testValue, Separator sp2) {
                            return StringUtil::IsContains(numberStr, testValue, sp2.c);
                        })
        .StaticFunction("Match", &StringUtil::Match);

    // The byte-string overload is used. If w is negative or exceeds a string's length, Sort
    // throws, WriteBack is not reached and the script's array keeps its order.
    binding::ClassBinder<LSD>(env, "LSD").StaticFunction("Sort", [](StringArray a, int w) {
        LSD::Sort(a.strings, w);
        a.WriteBack();
    });
    // R is exposed through a getter, and the sort writes back in a second step just as LSD does.
    binding::ClassBinder<MSD>(env, "MSD")
        .StaticProperty("R", [] { return MSD::R; })
        .StaticFunction("Sort", [](StringArray a) {
            MSD::Sort(a.strings);
            a.WriteBack();
        });
    binding::ClassBinder<TWRQuickSort>(env, "TWRQuickSort").StaticFunction("Sort", [](StringArray a) {
        TWRQuickSort::Sort(a.strings);
        a.WriteBack();
    });
    binding::ClassBinder<ShaderVariantCollectionUtil>(env, "ShaderVariantCollectionUtil")
        .StaticFunction("GetLegalFileName", &ShaderVariantCollectionUtil::GetLegalFileName);
}

}  // namespace QV
