/*
 * Turns the catalog's tables and its typed keys into bytes and back. The readers take fields from
 * a BinaryReader in a fixed order that the writers repeat, so the two sides have to change
 * together. A count is checked against the bytes left before memory is set aside for it. Damaged
 * bytes end a read with false, but a key that is complete in the bytes and still cannot be built
 * comes back empty with true, so callers must test for that. After false the reader may stand
 * inside a record and the output may be partly filled.
 */
#include "assets/assetstools/BinaryExtension.h"

#include <stdexcept>

#include "engine/core/Hash128.h"
#include "engine/core/Log.h"

namespace QV::Asset {

namespace {

// In bytes. A text of exactly 80 passes whole, while one of 81 becomes its first 80 bytes and
// three dots.
constexpr size_t kMaxLoggedText = 80;

// Downloaded texts go into messages shortened.
std::string Shown(std::string_view text) {
    if (text.size() <= kMaxLoggedText) return std::string(text);
    return std::string(text.substr(0, kMaxLoggedText)) + "...";
}

// Returns false in every case so that a caller can report and leave in one statement. A null error
// means the caller wants no text.
bool Fail(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// A count of items of at least minItemSize bytes each, checked against the bytes left.
bool ReadCount(BinaryReader& reader, size_t minItemSize, int32_t& count, std::string* error) {
    // The sign is tested before the cast to size_t, which would turn -1 into a huge number. The
    // limit is found by division because a product of count and size could overflow: with 12 bytes
    // left and items of at least 5, 12 / 5 allows 2 items and a count of 3 is refused.
    if (!reader.ReadInt32(count)) return Fail(error, "truncated count");
    if (count < 0) return Fail(error, "negative count " + std::to_string(count));
    if (static_cast<size_t>(count) > reader.Remaining() / minItemSize)
        return Fail(error, "count " + std::to_string(count) + " exceeds the " +
                               std::to_string(reader.Remaining()) + " bytes left");
    return true;
}

}  // namespace

bool BinaryExtension::ReadArray(BinaryReader& reader, const std::vector<std::string>* prefixes,
                                std::vector<std::string>& data, std::string* error) {
    int32_t count = 0;
    // The smallest entry is an empty string, whose length prefix takes 1 byte. With prefixes a
    // 4-byte index stands before it, which makes 5.
    if (!ReadCount(reader, prefixes != nullptr ? 5 : 1, count, error)) return false;
    // The old content goes before anything is read from prefixes, so prefixes must not be the same
    // vector as data.
    data.clear();
    Reserve(data, static_cast<size_t>(count), reader);
    for (int32_t i = 0; i < count; ++i) {
        // Stays -1 when there is no prefix table, which sends each entry through the branch for
        // plain text below.
        int32_t prefix = -1;
        if (prefixes != nullptr && !reader.ReadInt32(prefix))
            return Fail(error, "entry " + std::to_string(i) + ": truncated");
        std::string_view text;
        if (!reader.ReadString(text))
            return Fail(error, "entry " + std::to_string(i) + ": bad or truncated string");
        if (prefix == -1) {
            data.emplace_back(text);
            continue;
        }
        // Since -1 was handled above, a negative index here is a fault of the bytes, as is one
        // equal to the table's size.
        if (prefix < 0 || static_cast<size_t>(prefix) >= prefixes->size())
            return Fail(error, "entry " + std::to_string(i) + ": prefix index " + std::to_string(prefix) +
                                   " out of range");
        // Joined without a separator, because the separator is part of the stored text: prefix
        // "ui/icons" and text "/a.png" give "ui/icons/a.png".
        const std::string& head = (*prefixes)[static_cast<size_t>(prefix)];
        std::string& joined = data.emplace_back();
        joined.reserve(head.size() + text.size());
        joined.append(head).append(text);
    }
    return true;
}

// Writes no prefix indices, so the result is read back by ReadArray with null prefixes.
void BinaryExtension::WriteArray(BinaryWriter& writer, const std::vector<std::string>& data) {
    writer.WriteInt32(static_cast<int32_t>(data.size()));
    for (const std::string& text : data) writer.WriteString(text);
}

void BinaryExtension::WriteArray(BinaryWriter& writer, const std::vector<const engine::Type*>& types) {
    writer.WriteInt32(static_cast<int32_t>(types.size()));
    // Each pointer is dereferenced, so the list must hold no null, although ReadTypeArray can put
    // nulls into the one it fills.
    for (const engine::Type* type : types) {
        writer.WriteString(type->AssemblyName());
        writer.WriteString(type->FullName());
    }
}

bool BinaryExtension::ReadTypeArray(BinaryReader& reader, std::vector<const engine::Type*>& types,
                                    std::string* error) {
    int32_t count = 0;
    // A type is two strings, each with a length prefix of at least 1 byte, hence 2.
    if (!ReadCount(reader, 2, count, error)) return false;
    types.clear();
    Reserve(types, static_cast<size_t>(count), reader);
    for (int32_t i = 0; i < count; ++i) {
        std::string_view assembly;
        std::string_view name;
        if (!reader.ReadString(assembly) || !reader.ReadString(name))
            return Fail(error, "type " + std::to_string(i) + ": bad or truncated string");
        const engine::Type* type = nullptr;
        std::string reason;
        if (!CreateType(assembly, name, type, &reason))
            return Fail(error, "type " + std::to_string(i) + ": " + reason);
        // A null is stored too. Leaving it out would shift the later types, and the type indices
        // kept elsewhere in the catalog would name the wrong ones.
        types.push_back(type);
    }
    return true;
}

bool BinaryExtension::CreateType(std::string_view assemblyName, std::string_view typeName,
                                 const engine::Type*& type, std::string* error) {
    // Set before the first exit, so the caller never sees an old pointer, whichever way the call
    // ends.
    type = nullptr;
    if (assemblyName.empty() || typeName.empty()) return true;
    // Asked separately because a null from Find is an accepted result here, while an unknown
    // assembly has to fail.
    if (!engine::TypeRegistry::HasAssembly(assemblyName))
        return Fail(error, "unknown assembly '" + Shown(assemblyName) + "'");
    type = engine::TypeRegistry::Find(assemblyName, typeName);
    return true;
}

bool BinaryExtension::ReadObjectFromByteArray(BinaryReader& reader, engine::ResourceKey& key,
                                              std::string* error) {
    // Emptied first, so each path that does not assign a key returns the empty one.
    key = engine::ResourceKey();
    uint8_t kind = 0;
    if (!reader.ReadByte(kind)) return Fail(error, "truncated key kind");
    // The enum has uint8_t as its fixed underlying type, so casting an unknown byte is well
    // defined. A value such as 9 matches no case and leaves the switch.
    switch (static_cast<ObjectType>(kind)) {
        case ObjectType::String: {
            std::string_view text;
            if (!reader.ReadString(text)) return Fail(error, "bad or truncated text key");
            key = engine::ResourceKey(text);
            return true;
        }
        case ObjectType::UInt16: {
            uint16_t v = 0;
            if (!reader.ReadUInt16(v)) return Fail(error, "truncated key");
            key = engine::ResourceKey::UInt16(v);
            return true;
        }
        case ObjectType::UInt32: {
            uint32_t v = 0;
            if (!reader.ReadUInt32(v)) return Fail(error, "truncated key");
            key = engine::ResourceKey::UInt32(v);
            return true;
        }
        case ObjectType::Int32: {
            int32_t v = 0;
            if (!reader.ReadInt32(v)) return Fail(error, "truncated key");
            key = engine::ResourceKey::Int32(v);
            return true;
        }
        case ObjectType::Hash128: {
            std::string_view text;
            if (!reader.ReadString(text)) return Fail(error, "bad or truncated hash key");
            // The text is already consumed at this point, so a hash that does not parse costs only
            // this key and the reader stands at the next field.
            if (const auto hash = engine::Hash128::Parse(text))
                key = engine::ResourceKey::FromHash(*hash);
            else
                engine::Log::Exception("CustomCatalogSerializer: '" + Shown(text) + "' is no 128-bit hash");
            return true;
        }
        case ObjectType::Type: {
            std::string_view classId;
            // Read to move the reader past the payload and to name the class id in the log.
            if (!reader.ReadString(classId)) return Fail(error, "bad or truncated type key");
            engine::Log::Exception("CustomCatalogSerializer: no type is registered by class id '" +
                                   Shown(classId) + "'");
            return true;
        }
        case ObjectType::JsonObject: {
            std::string_view assembly;
            std::string_view name;
            std::string_view json;
            // All three strings are taken before the type is looked up. Leaving earlier for an
            // unknown type would make the next read start in the middle of this key.
            if (!reader.ReadString(assembly) || !reader.ReadString(name) || !reader.ReadString(json))
                return Fail(error, "bad or truncated object key");
            const engine::Type* type = engine::TypeRegistry::HasAssembly(assembly)
                                           ? engine::TypeRegistry::Find(assembly, name)
                                           : nullptr;
            if (type == nullptr || !type->JsonKeyFactory()) {
                engine::Log::Exception("CustomCatalogSerializer: type '" + Shown(name) + "' of assembly '" +
                                       Shown(assembly) + "' makes no keys");
                return true;
            }
            std::string reason;
            // The factory's reason goes to the log and not to error, because the bytes themselves
            // were sound and the call still returns true.
            std::shared_ptr<const engine::CustomKey> object = type->JsonKeyFactory()(json, &reason);
            if (!object) {
                engine::Log::Exception("CustomCatalogSerializer: cannot make a key of type '" +
                                       type->FullName() + "': " + reason);
                return true;
            }
            key = engine::ResourceKey::FromCustom(std::move(object));
            return true;
        }
    }
    return true;  // kinds above 6: an empty key, no payload
}

void BinaryExtension::WriteObjectToByteList(BinaryWriter& writer, const engine::ResourceKey& key) {
    using Kind = engine::ResourceKey::Kind;
    // The kind byte has to come first, since the reader chooses the payload's layout by it.
    auto kind = [&](ObjectType t) { writer.WriteByte(static_cast<uint8_t>(t)); };
    switch (key.GetKind()) {
        case Kind::String:
            kind(ObjectType::String);
            writer.WriteString(*key.AsString());
            return;
        case Kind::UInt32:
            kind(ObjectType::UInt32);
            writer.WriteUInt32(*key.AsUInt32());
            return;
        case Kind::UInt16:
            kind(ObjectType::UInt16);
            writer.WriteUInt16(*key.AsUInt16());
            return;
        case Kind::Int32:
            kind(ObjectType::Int32);
            writer.WriteInt32(*key.AsInt32());
            return;
        case Kind::Hash128:
            kind(ObjectType::Hash128);
            // Written as text, because the reader passes this field to Hash128::Parse.
            writer.WriteString(key.AsHash()->ToString());
            return;
        case Kind::Custom: {
            const engine::CustomKey* object = key.AsCustom();
            const engine::Type* type = object->KeyType();
            kind(ObjectType::JsonObject);
            writer.WriteString(type != nullptr ? type->AssemblyName() : std::string());
            writer.WriteString(type != nullptr ? type->FullName() : std::string());
            writer.WriteString(object->ToJson());
            return;
        }
        case Kind::Empty:
            break;
    }
    // Reached only by the empty key, since the other cases return. Nothing has been written by
    // then, so the writer is as it was before the call.
    throw std::invalid_argument("CustomCatalogSerializer: the empty key has no encoding");
}

}  // namespace QV::Asset
