#pragma once
// The table and key encodings of the binary content catalog (see "Content catalog" in docs/formats.md).
// Readers report a fault of the bytes as false with an error text; the writers throw for input the format
// cannot hold.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assetstools/BinaryReader.h"
#include "assets/assetstools/BinaryWriter.h"
#include "engine/addressables/ResourceKey.h"
#include "engine/core/TypeRegistry.h"

namespace QV::Asset {

class BinaryExtension {
  public:
    // The kinds of typed keys.
    enum class ObjectType : uint8_t {
        String = 0,
        UInt16 = 1,
        UInt32 = 2,
        Int32 = 3,
        Hash128 = 4,
        Type = 5,
        JsonObject = 6,
    };

    // Room for count items of a table, but never for more than the bytes left could fill: a count the bytes
    // do not bear out costs no more memory than the catalog itself, and the table grows past that as its
    // items are really read.
    template <typename T>
    static void Reserve(std::vector<T>& table, size_t count, const BinaryReader& reader) {
        table.reserve(std::min(count, reader.Remaining() / sizeof(T) + 1));
    }

    // i32 count, then count strings; with prefixes, each string is preceded by an i32 index into them (-1:
    // none) and the text is that prefix followed by the string. False, with error, for a negative count, a
    // count the bytes left cannot hold, data ending early or a prefix index out of range.
    static bool ReadArray(BinaryReader& reader, const std::vector<std::string>* prefixes,
                          std::vector<std::string>& data, std::string* error);
    static void WriteArray(BinaryWriter& writer, const std::vector<std::string>& data);
    // i32 count, then the assembly name and the full type name of each type.
    static void WriteArray(BinaryWriter& writer, const std::vector<const engine::Type*>& types);
    // Types the registry does not know are null; an unknown assembly fails the read.
    static bool ReadTypeArray(BinaryReader& reader, std::vector<const engine::Type*>& types,
                              std::string* error);
    // Null with true when either name is empty or the assembly has no such type; false, with error, when
    // the assembly is unknown.
    static bool CreateType(std::string_view assemblyName, std::string_view typeName,
                           const engine::Type*& type, std::string* error);

    // One typed key: u8 kind and its payload. False, with error, when the data ends early. A key that cannot
    // be made comes back empty: kind Type always, and kind JsonObject unless its type is registered with a
    // key factory that accepts the JSON, both logged to the engine's exception log; kinds above 6 without a
    // log (and without a payload).
    static bool ReadObjectFromByteArray(BinaryReader& reader, engine::ResourceKey& key, std::string* error);
    // Throws std::invalid_argument for the empty key, which has no encoding.
    static void WriteObjectToByteList(BinaryWriter& writer, const engine::ResourceKey& key);
};

}  // namespace QV::Asset
