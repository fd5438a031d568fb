#include "net/log/TableEntity.h"

#include "frame/util/JsonValue.h"
#include "frame/util/QVUtilityJson.h"

namespace QV::Log {

using QVFramework::JsonDictionary;
using QVFramework::QVUtility;

std::string TableEntity::ToJson() const {
    return QVUtility::Json::ToJson(*this);
}

TableEntity TableEntity::FromJson(std::string_view json) {
    return QVUtility::Json::ToObject<TableEntity>(json);
}

std::string BIDataEntity::ToJson() const {
    return QVUtility::Json::ToJson(*this);
}

BIDataEntity BIDataEntity::FromStoredRecord(std::string_view recordJson) {
    // Only the upload members are kept, so the stored record's client_session_id and ID do not fail the read.
    const auto tree = QVUtility::Json::ToObject<JsonDictionary>(recordJson);
    JsonDictionary members;
    engine::ForEachField<BIDataEntity>([&](const auto& field) {
        if (const auto* value = tree.Find(field.name)) members.Set(field.name, *value);
    });
    return QVUtility::Json::ToObject<BIDataEntity>(QVUtility::Json::ToJson(members));
}

}  // namespace QV::Log
