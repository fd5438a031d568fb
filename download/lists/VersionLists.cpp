// The JSON reading of the list records, and the remote list's guard.
#include "download/lists/LocalVersionList.h"
#include "download/lists/Resource.h"
#include "download/lists/UpdatableVersionList.h"
#include "frame/foundation/StageworkException.h"
#include "frame/util/JsonMapper.h"

namespace QVFramework::Download {

namespace {

// Fills the described fields from the members of the same names; other members are skipped, absent ones keep
// the field's value. Null gives the default record.
template <typename Record>
void ReadKnownMembers(const JsonValue& json, Record& out) {
    if (json.IsNull()) {
        out = Record{};
        return;
    }
    const auto* members = json.Get<JsonDictionary>();
    if (members == nullptr) detail::ThrowMismatch(json, JsonTypeName<Record>());
    for (const auto& member : *members) {
        engine::ForEachField<Record>([&](const auto& field) {
            if (member.key == field.name)
                JsonMapper::Read(member.value, out.*field.pointer, JsonKeyMode::Text);
        });
    }
}

}  // namespace

void QvReadJson(const JsonValue& json, Resource& resource) {
    ReadKnownMembers(json, resource);
}

void QvReadJson(const JsonValue& json, ListText& text) {
    std::string value;
    JsonMapper::Read(json, value, JsonKeyMode::Text);
    text = ListText(value);
}

void QvWriteJson(JsonWriter& writer, const ListText& text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void QvReadJson(const JsonValue& json, LocalVersionList& list) {
    ReadKnownMembers(json, list);
}

void QvReadJson(const JsonValue& json, UpdatableVersionList& list) {
    ReadKnownMembers(json, list);
}

const std::vector<Resource>& UpdatableVersionList::GetResources() const {
    if (!isValid) throw StageworkException("Data is invalid.");
    return manifiest;
}

}  // namespace QVFramework::Download
