// Feeds arbitrary bytes to the catalog reader, as a downloaded catalog could be, and walks what it returns.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "assets/assetstools/CustomCatalogSerializer.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"

namespace {

// A key type with a JSON factory, so kind-6 keys reach the factory too.
class TagKey : public engine::CustomKey {
  public:
    explicit TagKey(std::string json) : json_(std::move(json)) {}
    const engine::Type* KeyType() const override { return engine::TypeRegistry::Find("fuzz", "fuzz.Tag"); }
    std::string ToJson() const override { return json_; }
    std::string ToString() const override { return json_; }
    // Keys are equal when their JSON text matches byte for byte, spacing included. Equal texts
    // have equal lengths, so HashCode agrees with Equals, while {"a":1} and {"b":2} differ but
    // share the hash 7.
    bool Equals(const engine::CustomKey& other) const override { return other.ToJson() == json_; }
    int32_t HashCode() const override { return static_cast<int32_t>(json_.size()); }

  private:
    std::string json_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetConsoleEnabled(false);
    engine::TypeRegistry::Register(
        "fuzz", "fuzz.Tag", nullptr,
        [](std::string_view json, std::string* error) -> std::shared_ptr<const engine::CustomKey> {
            // The empty test comes first because front() needs at least one character. Nothing
            // after the first character is checked, so a lone { is accepted as a key.
            if (json.empty() || json.front() != '{') {
                *error = "not an object";
                return nullptr;
            }
            return std::make_shared<TagKey>(std::string(json));
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QV::Asset::BinaryReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string error;
    const auto map = QV::Asset::CustomCatalogSerializer::CustomDeserializeStream(reader, &error);
    if (!map) return 0;
    for (const engine::ResourceKey& key : map->Keys()) {
        const auto locations = map->Find(key);
        // Keys() and Find() must agree: a key the map lists but cannot find stops the process,
        // which the fuzzer records as a crash.
        if (!locations) __builtin_trap();
        for (const engine::LocationPtr& location : *locations) {
            (void)location->Hash(location->ResourceType());
            // The walk goes one level deep, so a cycle among locations cannot make it endless.
            for (const engine::LocationPtr& dependency : location->Dependencies())
                (void)dependency->PrimaryKey();
        }
    }
    return 0;
}
