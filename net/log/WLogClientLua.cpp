/*
 * Forwards script reports unchanged to the log client's static entry points and keeps no state of
 * its own.
 */
#include "net/log/WLogClientLua.h"

#include <utility>

#include "frame/util/QVUtility.h"
#include "net/log/WLogClient.h"

namespace QV::Log {

void WLogClientLua::SendEvent(std::string json) {
    WLogClient::SendEvent(std::move(json));
}
void WLogClientLua::SendCacheEvent(std::string json) {
    WLogClient::SendCacheEvent(std::move(json));
}
void WLogClientLua::SendFlexible(std::string json) {
    WLogClient::SendFlexibleEvent(std::move(json));
}

std::string WLogClientLua::CurrentTime() {
    using QVFramework::QVUtility;
    // A present-day count is above 2^53, where a double loses digits; decimal text keeps them all.
    return std::to_string(QVUtility::GetGameTime(QVUtility::TicksType::NS));
}

}  // namespace QV::Log
