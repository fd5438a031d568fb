// The "pb" module: protocol-buffer messages to Lua tables and back, over libprotobuf's descriptor pool and
// dynamic messages. Described in docs/lua-modules.md.

#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message.h>

#include "binding/NativeModules.h"
#include "binding/detail/Invoke.h"
#include "binding/detail/Utf8.h"

namespace binding::detail {

namespace {

namespace pb = google::protobuf;

// Messages nested deeper than this fail to decode (server data) and to encode (which also stops cycles).
constexpr int kRecursionLimit = 100;

// One per interpreter: the types loaded by pb.load and the factory of their messages.
struct PbState {
    // The pool is declared before the factory that points to it, so it is built first and
    // destroyed last. Swapping the two would leave the factory using a pool that is already gone.
    pb::DescriptorPool pool;
    pb::DynamicMessageFactory factory{&pool};
};

// Works only in the closures Open creates, which carry the state userdata as their first upvalue.
PbState& StateUpvalue(lua_State* L) {
    return *static_cast<PbState*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Runs only the destructor, since Lua frees the block itself. The module's functions hold the
// userdata as an upvalue, so this cannot happen while one of them is still reachable.
int StateGc(lua_State* L) {
    static_cast<PbState*>(lua_touserdata(L, 1))->~PbState();
    return 0;
}

// A bad value inside a message; the path grows as it leaves nested messages ("inner.note").
class FieldError : public std::runtime_error {
  public:
    // The base class is initialized first and copies reason, so moving it into reason_ afterwards
    // loses nothing. what() therefore gives the reason without the path.
    FieldError(std::string path, std::string reason)
        : std::runtime_error(reason), path_(std::move(path)), reason_(std::move(reason)) {}
    const std::string& Path() const { return path_; }
    const std::string& Reason() const { return reason_; }

  private:
    std::string path_;
    std::string reason_;
};

// Takes the full name with its package, such as "fuzz.All". An unknown name throws and so becomes
// a Lua error, unlike malformed bytes, for which Decode returns nil and a message.
const pb::Descriptor* FindType(PbState& state, std::string_view name) {
    const pb::Descriptor* type = state.pool.FindMessageTypeByName(std::string(name));
    if (type == nullptr) throw std::runtime_error("unknown message type '" + std::string(name) + "'");
    return type;
}

// Lua value -> message field.

lua_Integer ReadInteger(lua_State* L, int index) {
    // The type is tested first because lua_tointegerx would also convert a string such as "12". A
    // float with an integral value passes: 3.0 reads as 3, while 3.5 is refused below.
    if (lua_type(L, index) != LUA_TNUMBER)
        throw FieldError("", "number expected, got " + TypeNameAt(L, index));
    int isInteger = 0;
    const lua_Integer value = lua_tointegerx(L, index, &isInteger);
    if (!isInteger) throw FieldError("", "number has no integer representation");
    return value;
}

// The range is checked before the cast, so a value that does not fit T is reported instead of
// wrapping to another number.
template <typename T>
T ReadRanged(lua_State* L, int index) {
    const lua_Integer value = ReadInteger(L, index);
    if (!FitsIn<T>(value)) throw FieldError("", "integer out of range");
    return static_cast<T>(value);
}

double ReadNumber(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER)
        throw FieldError("", "number expected, got " + TypeNameAt(L, index));
    return lua_tonumber(L, index);
}

void CheckTable(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TTABLE) throw FieldError("", "table expected, got " + TypeNameAt(L, index));
}

// Declared early because Fill, SetOne and FillMap call one another. The index must be absolute:
// Fill pushes a key before reading the table, which would shift what a negative index refers to.
void Fill(lua_State* L, int index, pb::Message& message, PbState& state, int depth);

// Sets (or, for repeated fields, adds) the value at index.
void SetOne(lua_State* L, int index, pb::Message& message, const pb::FieldDescriptor* field, PbState& state,
            int depth) {
    const pb::Reflection* r = message.GetReflection();
    // The same function serves single fields, elements of repeated fields, and the key and value
    // of a map entry; the last two are not repeated themselves and so are set.
    const bool add = field->is_repeated();
    using Cpp = pb::FieldDescriptor::CppType;
    switch (field->cpp_type()) {
        case Cpp::CPPTYPE_INT32: {
            const auto v = ReadRanged<int32_t>(L, index);
            add ? r->AddInt32(&message, field, v) : r->SetInt32(&message, field, v);
            break;
        }
        case Cpp::CPPTYPE_INT64: {
            const auto v = static_cast<int64_t>(ReadInteger(L, index));
            add ? r->AddInt64(&message, field, v) : r->SetInt64(&message, field, v);
            break;
        }
        case Cpp::CPPTYPE_UINT32: {
            const auto v = ReadRanged<uint32_t>(L, index);
            add ? r->AddUInt32(&message, field, v) : r->SetUInt32(&message, field, v);
            break;
        }
        case Cpp::CPPTYPE_UINT64: {
            // Lua has no unsigned integers: values above 2^63-1 travel as their negative two's complement.
            const auto v = static_cast<uint64_t>(ReadInteger(L, index));
            add ? r->AddUInt64(&message, field, v) : r->SetUInt64(&message, field, v);
            break;
        }
        case Cpp::CPPTYPE_DOUBLE: {
            const double v = ReadNumber(L, index);
            add ? r->AddDouble(&message, field, v) : r->SetDouble(&message, field, v);
            break;
        }
        case Cpp::CPPTYPE_FLOAT: {
            // Narrowing may round: 0.1 is stored as the nearest float and decodes as about
            // 0.10000000149.
            const auto v = static_cast<float>(ReadNumber(L, index));
            add ? r->AddFloat(&message, field, v) : r->SetFloat(&message, field, v);
            break;
        }
        case Cpp::CPPTYPE_BOOL: {
            if (lua_type(L, index) != LUA_TBOOLEAN)
                throw FieldError("", "boolean expected, got " + TypeNameAt(L, index));
            const bool v = lua_toboolean(L, index) != 0;
            add ? r->AddBool(&message, field, v) : r->SetBool(&message, field, v);
            break;
        }
        case Cpp::CPPTYPE_ENUM: {
            int number = 0;
            // Scripts may give an enum by name or by number, though decoding returns the number. A
            // string is looked up as a name even if it looks numeric, so "1" does not mean value
            // 1.
            if (lua_type(L, index) == LUA_TSTRING) {
                const pb::EnumValueDescriptor* value =
                    field->enum_type()->FindValueByName(lua_tostring(L, index));
                if (value == nullptr)
                    throw FieldError("", std::string("unknown enum value '") + lua_tostring(L, index) + "'");
                number = value->number();
            } else {
                number = ReadRanged<int32_t>(L, index);
            }
            add ? r->AddEnumValue(&message, field, number) : r->SetEnumValue(&message, field, number);
            break;
        }
        case Cpp::CPPTYPE_STRING: {
            // Numbers are refused rather than converted. lua_tolstring would change a number into
            // a string in place, and when SetOne reads a map key that would confuse the lua_next
            // loop in FillMap.
            if (lua_type(L, index) != LUA_TSTRING)
                throw FieldError("", "string expected, got " + TypeNameAt(L, index));
            size_t size = 0;
            const char* text = lua_tolstring(L, index, &size);
            // Copied by length, so embedded zeros survive. Bytes fields share this case, which is
            // why the UTF-8 test below looks at the declared type; they and proto2 strings may
            // hold any bytes.
            std::string value(text, size);
            // proto3 strings must be UTF-8; the library would refuse to read them back.
            if (field->type() == pb::FieldDescriptor::TYPE_STRING &&
                field->file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3 && !IsValidUtf8(value))
                throw FieldError("", "string is not valid UTF-8");
            add ? r->AddString(&message, field, std::move(value))
                : r->SetString(&message, field, std::move(value));
            break;
        }
        case Cpp::CPPTYPE_MESSAGE: {
            CheckTable(L, index);
            // The sub-message is created even from an empty table, so child = {} is encoded as
            // present and differs from a child left nil. Both calls use the state's factory, which
            // keeps nested messages on the same dynamic types.
            pb::Message* sub = add ? r->AddMessage(&message, field, &state.factory)
                                   : r->MutableMessage(&message, field, &state.factory);
            Fill(L, index, *sub, state, depth + 1);
            break;
        }
    }
}

void FillMap(lua_State* L, int index, pb::Message& message, const pb::FieldDescriptor* field, PbState& state,
             int depth) {
    // The table index must be absolute here too, because lua_next runs with the key and value
    // above it on the stack.
    CheckTable(L, index);
    const pb::FieldDescriptor* keyField = field->message_type()->map_key();
    const pb::FieldDescriptor* valueField = field->message_type()->map_value();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // A map is filled through its entry messages, one for each pair. The entry counts as a
        // level of nesting: for a map in the top message at depth 0, SetOne gets 1 and a message
        // value is filled at depth 2.
        pb::Message* entry = message.GetReflection()->AddMessage(&message, field, &state.factory);
        const int top = lua_gettop(L);
        try {
            SetOne(L, top - 1, *entry, keyField, state, depth + 1);
        } catch (const FieldError& e) {
            // Keys are scalars, so there is no inner path to lose. Fill then adds the map's name:
            // a string key in by_id is reported for field by_id with a reason starting "key:
            // number expected". Errors in values pass through without naming the key they belong
            // to.
            throw FieldError("", "key: " + e.Reason());
        }
        SetOne(L, top, *entry, valueField, state, depth + 1);
        // Drops the value but keeps the key, which lua_next needs to find the next pair.
        lua_pop(L, 1);
    }
}

// Fields missing from the table (nil) are left unset; keys that name no field are ignored.
void Fill(lua_State* L, int index, pb::Message& message, PbState& state, int depth) {
    // The top message has depth 0, so depth 100 is still accepted and 101 is not. A table that
    // contains itself ends here instead of exhausting the C++ stack.
    if (depth > kRecursionLimit) throw FieldError("", "messages nested too deeply (or a cycle)");
    // Asked for at every level, since the outer levels keep their values on the Lua stack while an
    // inner message is filled.
    EnsureStack(L, 6);
    const pb::Descriptor* type = message.GetDescriptor();
    for (int i = 0; i < type->field_count(); ++i) {
        const pb::FieldDescriptor* field = type->field(i);
        lua_pushlstring(L, field->name().data(), field->name().size());
        // The raw read ignores metatables: a value supplied through __index counts as missing, and
        // no script code runs while the message is being built.
        if (lua_rawget(L, index) == LUA_TNIL) {
            lua_pop(L, 1);
            continue;
        }
        const int value = lua_gettop(L);
        try {
            // Maps must be tested first, because is_repeated is true for them as well.
            if (field->is_map()) {
                FillMap(L, value, message, field, state, depth);
            } else if (field->is_repeated()) {
                CheckTable(L, value);
                // The raw length decides how many elements are read, and entries outside 1 to size
                // are ignored. If a hole falls inside that range, its nil reaches SetOne and fails
                // as a value of the wrong type.
                const lua_Unsigned size = lua_rawlen(L, value);
                for (lua_Unsigned k = 1; k <= size; ++k) {
                    lua_rawgeti(L, value, static_cast<lua_Integer>(k));
                    SetOne(L, lua_gettop(L), message, field, state, depth);
                    lua_pop(L, 1);
                }
            } else {
                // Fields are set in declaration order, and setting a oneof member clears its
                // siblings. If a table holds several members of one oneof, the last declared one
                // is what gets encoded.
                SetOne(L, value, message, field, state, depth);
            }
        } catch (const FieldError& e) {
            // Each level puts its field name in front. A bad i32 two levels down starts with an
            // empty path, becomes "i32", then "child.i32". Element positions are not recorded, so
            // an error in a repeated field names only the field.
            throw FieldError(e.Path().empty() ? field->name() : field->name() + "." + e.Path(), e.Reason());
        }
        lua_pop(L, 1);
    }
}

// Message -> Lua table.

void PushMessage(lua_State* L, const pb::Message& message, PbState& state, int depth);

// Pushes exactly one value and does not look at presence: an unset field gives its default.
// PushMessage tests presence first where that matters, and map entries rely on the default.
void PushSingular(lua_State* L, const pb::Message& message, const pb::FieldDescriptor* field, PbState& state,
                  int depth) {
    const pb::Reflection* r = message.GetReflection();
    using Cpp = pb::FieldDescriptor::CppType;
    switch (field->cpp_type()) {
        case Cpp::CPPTYPE_INT32:
            lua_pushinteger(L, r->GetInt32(message, field));
            break;
        case Cpp::CPPTYPE_INT64:
            lua_pushinteger(L, r->GetInt64(message, field));
            break;
        case Cpp::CPPTYPE_UINT32:
            lua_pushinteger(L, r->GetUInt32(message, field));
            break;
        case Cpp::CPPTYPE_UINT64:
            // Reverses the cast in SetOne: 2^64-1 reads as -1 in Lua and encodes back to the same
            // value.
            lua_pushinteger(L, static_cast<lua_Integer>(r->GetUInt64(message, field)));
            break;
        case Cpp::CPPTYPE_DOUBLE:
            lua_pushnumber(L, r->GetDouble(message, field));
            break;
        case Cpp::CPPTYPE_FLOAT:
            lua_pushnumber(L, r->GetFloat(message, field));
            break;
        case Cpp::CPPTYPE_BOOL:
            lua_pushboolean(L, r->GetBool(message, field) ? 1 : 0);
            break;
        case Cpp::CPPTYPE_ENUM:
            // The number is pushed rather than the name, so a value the enum does not declare can
            // still be represented.
            lua_pushinteger(L, r->GetEnumValue(message, field));
            break;
        case Cpp::CPPTYPE_STRING: {
            // The returned reference may point into scratch, so scratch has to live until Lua has
            // copied the bytes.
            std::string scratch;
            const std::string& value = r->GetStringReference(message, field, &scratch);
            lua_pushlstring(L, value.data(), value.size());
            break;
        }
        case Cpp::CPPTYPE_MESSAGE:
            PushMessage(L, r->GetMessage(message, field, &state.factory), state, depth + 1);
            break;
    }
}

// Repeated counterpart of PushSingular, with the same conversions; a change to how a type appears
// in Lua has to be made in both. The index i counts from zero.
void PushElement(lua_State* L, const pb::Message& message, const pb::FieldDescriptor* field, int i,
                 PbState& state, int depth) {
    const pb::Reflection* r = message.GetReflection();
    using Cpp = pb::FieldDescriptor::CppType;
    switch (field->cpp_type()) {
        case Cpp::CPPTYPE_INT32:
            lua_pushinteger(L, r->GetRepeatedInt32(message, field, i));
            break;
        case Cpp::CPPTYPE_INT64:
            lua_pushinteger(L, r->GetRepeatedInt64(message, field, i));
            break;
        case Cpp::CPPTYPE_UINT32:
            lua_pushinteger(L, r->GetRepeatedUInt32(message, field, i));
            break;
        case Cpp::CPPTYPE_UINT64:
            lua_pushinteger(L, static_cast<lua_Integer>(r->GetRepeatedUInt64(message, field, i)));
            break;
        case Cpp::CPPTYPE_DOUBLE:
            lua_pushnumber(L, r->GetRepeatedDouble(message, field, i));
            break;
        case Cpp::CPPTYPE_FLOAT:
            lua_pushnumber(L, r->GetRepeatedFloat(message, field, i));
            break;
        case Cpp::CPPTYPE_BOOL:
            lua_pushboolean(L, r->GetRepeatedBool(message, field, i) ? 1 : 0);
            break;
        case Cpp::CPPTYPE_ENUM:
            lua_pushinteger(L, r->GetRepeatedEnumValue(message, field, i));
            break;
        case Cpp::CPPTYPE_STRING: {
            std::string scratch;
            const std::string& value = r->GetRepeatedStringReference(message, field, i, &scratch);
            lua_pushlstring(L, value.data(), value.size());
            break;
        }
        case Cpp::CPPTYPE_MESSAGE:
            PushMessage(L, r->GetRepeatedMessage(message, field, i), state, depth + 1);
            break;
    }
}

// Fields with presence (sub-messages, oneof members, optional) that are unset read as nil; fields without
// presence read as their value, the default when absent; repeated fields and maps are always tables.
void PushMessage(lua_State* L, const pb::Message& message, PbState& state, int depth) {
    // Same bound as in Fill, so a table built here is not deeper than encoding accepts.
    if (depth > kRecursionLimit) throw std::runtime_error("messages nested too deeply");
    EnsureStack(L, 6);
    const pb::Descriptor* type = message.GetDescriptor();
    const pb::Reflection* r = message.GetReflection();
    lua_createtable(L, 0, type->field_count());
    for (int i = 0; i < type->field_count(); ++i) {
        const pb::FieldDescriptor* field = type->field(i);
        if (field->is_map()) {
            const int size = r->FieldSize(message, field);
            const pb::FieldDescriptor* keyField = field->message_type()->map_key();
            const pb::FieldDescriptor* valueField = field->message_type()->map_value();
            lua_createtable(L, 0, size);
            for (int k = 0; k < size; ++k) {
                // The key is pushed before the value, as lua_rawset expects. Protobuf keys are
                // integers, booleans or strings, so the key is never nil or NaN, which Lua would
                // refuse.
                const pb::Message& entry = r->GetRepeatedMessage(message, field, k);
                PushSingular(L, entry, keyField, state, depth + 1);
                PushSingular(L, entry, valueField, state, depth + 1);
                lua_rawset(L, -3);
            }
        } else if (field->is_repeated()) {
            const int size = r->FieldSize(message, field);
            lua_createtable(L, size, 0);
            for (int k = 0; k < size; ++k) {
                PushElement(L, message, field, k, state, depth);
                // Protobuf counts elements from 0 and Lua from 1.
                lua_rawseti(L, -2, k + 1);
            }
        } else {
            // Nothing has been pushed yet, so skipping leaves the table on top as the next round
            // expects. An empty fuzz.All thus has i32 = 0 and ri = {}, but no child.
            if (field->has_presence() && !r->HasField(message, field)) continue;
            PushSingular(L, message, field, state, depth);
        }
        lua_setfield(L, -2, field->name().c_str());  // a fresh table: no metamethods
    }
}

class CollectErrors : public pb::DescriptorPool::ErrorCollector {
  public:
    void AddError(const std::string& filename, const std::string& element, const pb::Message*, ErrorLocation,
                  const std::string& message) override {
        // Only the first error is kept, since later ones are often consequences of it.
        if (first.empty()) first = filename + ": " + element + ": " + message;
    }
    std::string first;
};

// Returns the result count that Thunk passes to Lua. Used for input data that is refused, which a
// script can test for or wrap in assert; wrong arguments throw instead.
int Fail(lua_State* L, const std::string& message) {
    lua_pushnil(L);
    lua_pushlstring(L, message.data(), message.size());
    return 2;
}

// pb.load(bytes): adds the files of a serialized FileDescriptorSet. Files already loaded are kept.
int Load(lua_State* L) {
    PbState& state = StateUpvalue(L);
    const std::string_view bytes = CheckString(L, 1, "pb.load");
    // The parser takes its size as an int, so larger input has to be stopped before the cast.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Fail(L, "descriptor set too large");
    pb::FileDescriptorSet set;
    if (!set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())))
        return Fail(L, "not a serialized FileDescriptorSet");
    std::vector<const pb::FileDescriptorProto*> pending;
    for (const pb::FileDescriptorProto& file : set.file()) pending.push_back(&file);
    // Dependencies first, whatever order the set lists them in.
    while (!pending.empty()) {
        // Each pass adds the files whose imports are already in the pool. If the set lists B,
        // which imports A, before A, the first pass skips B and builds A, and the second builds B.
        bool progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            const pb::FileDescriptorProto& file = **it;
            // Files are matched by name alone: a changed file under a loaded name is dropped
            // without an error, and the earlier types stay in use.
            if (state.pool.FindFileByName(file.name()) != nullptr) {
                it = pending.erase(it);
                progress = true;
                continue;
            }
            bool ready = true;
            for (const std::string& dependency : file.dependency())
                if (state.pool.FindFileByName(dependency) == nullptr) ready = false;
            if (!ready) {
                ++it;
                continue;
            }
            CollectErrors errors;
            // Files built before a failure remain in the pool, so a failed load can still have
            // added types.
            if (state.pool.BuildFileCollectingErrors(file, &errors) == nullptr)
                return Fail(L, "cannot load " + file.name() + ": " + errors.first);
            it = pending.erase(it);
            progress = true;
        }
        // A pass that settles no file would repeat forever. This happens when an import is neither
        // loaded nor in the set, or when files import each other.
        if (!progress) return Fail(L, "cannot load " + pending.front()->name() + ": a dependency is missing");
    }
    lua_pushboolean(L, 1);
    return 1;
}

// pb.encode(name, table) -> bytes. Bad values raise an error naming the field.
int Encode(lua_State* L) {
    PbState& state = StateUpvalue(L);
    const std::string name(CheckString(L, 1, "pb.encode"));
    const pb::Descriptor* type = FindType(state, name);
    if (lua_type(L, 2) != LUA_TTABLE)
        throw std::runtime_error("bad argument #2 to 'pb.encode' (table expected, got " + TypeNameAt(L, 2) +
                                 ")");
    // The prototype belongs to the factory; only the new instance is owned here. It must be gone
    // before the state is collected, which holds because the running closure keeps the state
    // alive.
    std::unique_ptr<pb::Message> message(state.factory.GetPrototype(type)->New());
    try {
        Fill(L, 2, *message, state, 0);
    } catch (const FieldError& e) {
        throw std::runtime_error("bad field '" + e.Path() + "' in " + name + " (" + e.Reason() + ")");
    }
    // Required fields are checked here because the partial serialization below does not check
    // them.
    if (!message->IsInitialized())
        throw std::runtime_error("cannot encode " + name + ": missing required fields " +
                                 message->InitializationErrorString());
    std::string out;
    {
        // The inner block matters: the streams write into spare room in out and trim it when
        // destroyed, coded first and then stream. Reading out before the block ends could include
        // unused bytes.
        pb::io::StringOutputStream stream(&out);
        pb::io::CodedOutputStream coded(&stream);
        coded.SetSerializationDeterministic(true);  // map entries in key order
        if (!message->SerializePartialToCodedStream(&coded))
            throw std::runtime_error("cannot encode " + name);
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

// pb.decode(name, bytes) -> table, or nil and a message for bytes that are no such message.
int Decode(lua_State* L) {
    PbState& state = StateUpvalue(L);
    const std::string name(CheckString(L, 1, "pb.decode"));
    const pb::Descriptor* type = FindType(state, name);
    const std::string_view bytes = CheckString(L, 2, "pb.decode");
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Fail(L, "cannot decode " + name + ": too large");
    std::unique_ptr<pb::Message> message(state.factory.GetPrototype(type)->New());
    pb::io::ArrayInputStream stream(bytes.data(), static_cast<int>(bytes.size()));
    pb::io::CodedInputStream coded(&stream);
    // Has to be set before parsing starts; it stops deeply nested input while it is being read,
    // before a Lua table is built.
    coded.SetRecursionLimit(kRecursionLimit);
    // Both tests are needed: the merge can also succeed by stopping at a stray end-group tag, and
    // the second test tells that apart from the real end of the input.
    if (!message->MergePartialFromCodedStream(&coded) || !coded.ConsumedEntireMessage())
        return Fail(L, "cannot decode " + name + ": malformed or too deeply nested");
    if (!message->IsInitialized())
        return Fail(
            L, "cannot decode " + name + ": missing required fields " + message->InitializationErrorString());
    // Drops the arguments, so bytes must not be used from here on. The message has its own copies
    // of the data.
    lua_settop(L, 0);
    PushMessage(L, *message, state, 0);
    return 1;
}

// Each call creates a separate state, so types loaded through one module table are unknown to
// another. The stack holds at most the module table, the state, its metatable and the __gc
// function, hence the four slots.
int Open(lua_State* L) {
    EnsureStack(L, 4);
    lua_createtable(L, 0, 3);
    void* memory = lua_newuserdatauv(L, sizeof(PbState), 0);
    new (memory) PbState();
    lua_createtable(L, 0, 1);
    // __gc must be in the metatable before lua_setmetatable, because Lua marks an object for
    // finalization at that moment; added later, the destructor would not run.
    lua_pushcfunction(L, &StateGc);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    const luaL_Reg functions[] = {{"load", &Thunk<&Load>},
                                  {"encode", &Thunk<&Encode>},
                                  {"decode", &Thunk<&Decode>},
                                  {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 1);  // each shares the state as its upvalue
    return 1;
}

}  // namespace

}  // namespace binding::detail

// Opening runs behind the same error boundary as the module's functions, so a C++ exception from
// building the state becomes a Lua error.
extern "C" int luaopen_pb(lua_State* L) {
    return binding::detail::Thunk<&binding::detail::Open>(L);
}
