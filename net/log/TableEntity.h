#pragma once
// The log records shared by the log client, its store and its pipeline: TableEntity (one stored record) and
// BIDataEntity (the same record as uploaded).

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Describe.h"

namespace QV::Log {

struct BaseModel {
    int64_t ID = 0;  // primary key: nanoseconds since 1970 when the record became a row
};

struct TableEntity : BaseModel {
    int CurrentRetryCount = 0;  // upload retries left; not stored, 0 for every row read back
    int Category = 0;           // LogSendStrategy number of the record's table; not stored
    std::string event_code;
    std::string event_type;
    std::string event_name;
    std::string game_cd;
    std::string create_ts;  // nanoseconds since 1970, decimal
    std::string event_value;
    std::string client_session_id;  // always stored empty

    // The record's JSON: event_code, event_type, event_name, game_cd, create_ts, event_value,
    // client_session_id, ID (the two counters are not part of it).
    std::string ToJson() const;
    // Throws StageworkException when the text is no JSON object of these members.
    static TableEntity FromJson(std::string_view json);
};

// The upload form's record, in this member order.
struct BIDataEntity {
    std::string event_code;
    std::string event_type;
    std::string event_name;
    std::string game_cd;
    std::string create_ts;
    std::string event_value;

    std::string ToJson() const;
    // From the JSON of a whole stored record (a row's event_value): its other members are skipped. Throws
    // StageworkException when the text is no JSON object or a member has the wrong type.
    static BIDataEntity FromStoredRecord(std::string_view recordJson);
};

QV_DESCRIBE(TableEntity, event_code, event_type, event_name, game_cd, create_ts, event_value,
            client_session_id, ID)
QV_DESCRIBE(BIDataEntity, event_code, event_type, event_name, game_cd, create_ts, event_value)

}  // namespace QV::Log
