#pragma once
// One content file as the version lists carry it. Each list carries one length and one MD5 per file, so the
// raw and compressed accessors give the same values.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/lists/ListText.h"
#include "engine/core/Describe.h"
#include "frame/util/JsonMapper.h"
#include "frame/util/JsonValue.h"

namespace QVFramework::Download {

struct Resource {
    std::optional<ListText> zipPath;  // an archive holding the file; carried, used by nothing here
    ListText path;                    // relative to the content root, "/" separated: the key
    std::optional<std::vector<std::string>> assetsPath;  // the JSON lists' asset paths; carried only
    ListText md5;                                        // 32 lower-case hexadecimal digits
    int32_t size = 0;
    int32_t priority = 0;  // download group; 0 where a list does not carry it

    const ListText& FilePath() const { return path; }
    int32_t RawSize() const { return size; }
    int32_t CompressedSize() const { return size; }
    const ListText& RawMd5() const { return md5; }
    const ListText& CompressedMd5() const { return md5; }

    bool operator==(const Resource& other) const = default;
};

QV_DESCRIBE(Resource, zipPath, path, assetsPath, md5, size, priority)

// The JSON lists' reading: members named as the fields, others skipped, absent ones keep their default.
void QvReadJson(const JsonValue& json, Resource& resource);
// A text as a JSON string.
void QvReadJson(const JsonValue& json, ListText& text);
void QvWriteJson(JsonWriter& writer, const ListText& text);

}  // namespace QVFramework::Download
