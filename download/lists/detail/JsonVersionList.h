#pragma once
// What the two JSON list serializers share: the whole stream as text without its byte-order mark, and the
// record written as compact JSON.

#include <ios>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "download/lists/detail/SerializerStream.h"
#include "frame/util/QVUtilityJson.h"

namespace QVFramework::Download::detail {

template <typename List>
List ReadJsonList(std::istream& stream) {
    return Guarded(stream, [&] {
        const StreamBytes bytes = ReadRest(stream);
        std::string_view text = bytes.View();
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        return QVUtility::Json::ToObject<List>(text);
    });
}

template <typename List>
bool WriteJsonList(std::ostream& stream, const List& list) {
    return Guarded(stream, [&] {
        const std::string text = QVUtility::Json::ToJson(list);
        if (!stream.write(text.data(), static_cast<std::streamsize>(text.size())))
            throw std::ios_base::failure("The stream could not be written.");
        return true;
    });
}

}  // namespace QVFramework::Download::detail
