// pb.decode over any bytes, for a proto3 and a proto2 message with every kind of field: nil and a message,
// or a table that encodes, and whose encoding decodes and encodes to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>
#include <lua.hpp>

#include "binding/LuaEnv.h"
#include "binding/LuaRef.h"
#include "binding/NativeModules.h"

namespace {

namespace pb = google::protobuf;
using Field = pb::FieldDescriptorProto;

// Appends one field; the message owns it. Enum and message fields need typeName, written with a
// leading dot so that it resolves as a full name. A negative oneof leaves the field outside any
// oneof.
void Add(pb::DescriptorProto* message, const char* name, int number, Field::Type type,
         Field::Label label = Field::LABEL_OPTIONAL, const char* typeName = nullptr, int oneof = -1) {
    Field* field = message->add_field();
    field->set_name(name);
    field->set_number(number);
    field->set_type(type);
    field->set_label(label);
    if (typeName != nullptr) field->set_type_name(typeName);
    if (oneof >= 0) field->set_oneof_index(oneof);
}

// Declares the nested entry type behind a map: on the wire a map is a repeated message with key 1
// and value 2. The caller still adds the repeated field itself, and the entry must be called after
// it in camel case, so by_name needs ByNameEntry, or the pool refuses the file.
void AddMapEntry(pb::DescriptorProto* owner, const char* entryName, Field::Type key, Field::Type value,
                 const char* valueType = nullptr) {
    pb::DescriptorProto* entry = owner->add_nested_type();
    entry->set_name(entryName);
    entry->mutable_options()->set_map_entry(true);
    Add(entry, "key", 1, key);
    Add(entry, "value", 2, value, Field::LABEL_OPTIONAL, valueType);
}

// Builds the schema in memory and serializes it, so the types enter the module through pb.load,
// just as a script would load them.
std::string DescriptorSet() {
    pb::FileDescriptorSet set;

    pb::FileDescriptorProto* modern = set.add_file();
    modern->set_name("fuzz3.proto");
    modern->set_package("fuzz");
    modern->set_syntax("proto3");
    pb::EnumDescriptorProto* kind = modern->add_enum_type();
    kind->set_name("Kind");
    kind->add_value()->set_name("KIND_ZERO");
    // proto3 requires the first value of an enum to be zero.
    kind->mutable_value(0)->set_number(0);
    kind->add_value()->set_name("KIND_ONE");
    kind->mutable_value(1)->set_number(1);
    pb::DescriptorProto* all = modern->add_message_type();
    all->set_name("All");
    // This oneof gets index 0, the last argument given for word and num below.
    all->add_oneof_decl()->set_name("choice");
    Add(all, "i32", 1, Field::TYPE_INT32);
    Add(all, "i64", 2, Field::TYPE_INT64);
    Add(all, "u32", 3, Field::TYPE_UINT32);
    Add(all, "u64", 4, Field::TYPE_UINT64);
    Add(all, "s32", 5, Field::TYPE_SINT32);
    Add(all, "s64", 6, Field::TYPE_SINT64);
    Add(all, "f32", 7, Field::TYPE_FIXED32);
    Add(all, "f64", 8, Field::TYPE_FIXED64);
    Add(all, "sf32", 9, Field::TYPE_SFIXED32);
    Add(all, "sf64", 10, Field::TYPE_SFIXED64);
    Add(all, "fl", 11, Field::TYPE_FLOAT);
    Add(all, "db", 12, Field::TYPE_DOUBLE);
    Add(all, "b", 13, Field::TYPE_BOOL);
    Add(all, "s", 14, Field::TYPE_STRING);
    Add(all, "by", 15, Field::TYPE_BYTES);
    Add(all, "k", 16, Field::TYPE_ENUM, Field::LABEL_OPTIONAL, ".fuzz.Kind");
    // The type contains itself here, in rc and in by_name, so an input can nest messages deep
    // enough to reach the recursion limit.
    Add(all, "child", 17, Field::TYPE_MESSAGE, Field::LABEL_OPTIONAL, ".fuzz.All");
    Add(all, "ri", 18, Field::TYPE_INT32, Field::LABEL_REPEATED);
    Add(all, "rs", 19, Field::TYPE_STRING, Field::LABEL_REPEATED);
    Add(all, "rc", 20, Field::TYPE_MESSAGE, Field::LABEL_REPEATED, ".fuzz.All");
    AddMapEntry(all, "ByNameEntry", Field::TYPE_STRING, Field::TYPE_MESSAGE, ".fuzz.All");
    Add(all, "by_name", 21, Field::TYPE_MESSAGE, Field::LABEL_REPEATED, ".fuzz.All.ByNameEntry");
    AddMapEntry(all, "ByIdEntry", Field::TYPE_INT64, Field::TYPE_DOUBLE);
    Add(all, "by_id", 22, Field::TYPE_MESSAGE, Field::LABEL_REPEATED, ".fuzz.All.ByIdEntry");
    Add(all, "word", 23, Field::TYPE_STRING, Field::LABEL_OPTIONAL, nullptr, 0);
    Add(all, "num", 24, Field::TYPE_INT32, Field::LABEL_OPTIONAL, nullptr, 0);
    Add(all, "rk", 25, Field::TYPE_ENUM, Field::LABEL_REPEATED, ".fuzz.Kind");

    pb::FileDescriptorProto* legacy = set.add_file();
    legacy->set_name("fuzz2.proto");
    // No syntax is set, which descriptors read as proto2; required fields and explicit defaults
    // depend on that.
    legacy->set_package("fuzz");
    pb::EnumDescriptorProto* level = legacy->add_enum_type();
    level->set_name("Level");
    level->add_value()->set_name("LOW");
    level->mutable_value(0)->set_number(1);
    level->add_value()->set_name("HIGH");
    level->mutable_value(1)->set_number(5);
    pb::DescriptorProto* old = legacy->add_message_type();
    old->set_name("Legacy");
    Add(old, "id", 1, Field::TYPE_INT32, Field::LABEL_REQUIRED);
    Add(old, "label", 2, Field::TYPE_STRING);
    // Index 1 is label, the second field added, so this line depends on the order of the Add
    // calls.
    old->mutable_field(1)->set_default_value("none");
    Add(old, "deltas", 3, Field::TYPE_SINT64, Field::LABEL_REPEATED);
    Add(old, "level", 4, Field::TYPE_ENUM, Field::LABEL_OPTIONAL, ".fuzz.Level");
    Add(old, "next", 5, Field::TYPE_MESSAGE, Field::LABEL_OPTIONAL, ".fuzz.Legacy");
    Add(old, "raw", 6, Field::TYPE_BYTES);
    return set.SerializeAsString();
}

// The chunk receives the descriptor set as its argument and leaves check as a global. The input
// itself is not compared with once, since valid bytes may hold fields in another order or repeat
// them; only the module's own encodings must agree.
const char* const kCheck = R"(
local pb = require('pb')
assert(pb.load(...))
function check(name, bytes)
  local value, err = pb.decode(name, bytes)
  if value == nil then
    assert(type(err) == 'string', 'no message')
    return
  end
  local once = pb.encode(name, value)
  local twice = pb.encode(name, assert(pb.decode(name, once)))
  assert(twice == once, 'encoding is not stable')
end
)";

// The interpreter is built on the first input and reused for later ones, so the schema is loaded
// once. The static is a plain pointer, so no destructor runs at exit.
binding::LuaEnv& Env() {
    static binding::LuaEnv* env = [] {
        // libprotobuf logs every proto2 string that is not UTF-8; thousands of inputs would flood the log.
        pb::SetLogHandler(nullptr);
        auto* made = new binding::LuaEnv();
        made->RegisterModule("pb", luaopen_pb);
        made->LoadString(kCheck, "check").Call(DescriptorSet());
        return made;
    }();
    return *env;
}

}  // namespace

// An empty input has no byte to pick a message with. A single byte gives an empty encoding: 0
// selects fuzz.All, which decodes to defaults, while 1 selects fuzz.Legacy, which fails on its
// missing id and must return a message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    lua_State* L = Env().State();
    // The first byte picks the message, the rest is its encoding.
    lua_getglobal(L, "check");
    lua_pushstring(L, data[0] % 2 == 0 ? "fuzz.All" : "fuzz.Legacy");
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    // A failed assert or a raised error arrives here, and the abort makes the fuzzer keep the
    // input. Success leaves no results, so the stack does not grow from one input to the next.
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
        std::fprintf(stderr, "pb check failed: %s\n", lua_tostring(L, -1));
        std::abort();
    }
    return 0;
}
