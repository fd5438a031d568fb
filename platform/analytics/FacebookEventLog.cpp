/*
 * Passes events on to Wsdk::ThirdEvent, turning decimals and argument maps into text on the way.
 * The C++ calls go through WriteArgs first and send nothing if it gives none; the script calls
 * hand their text over unchanged and leave the checks to ThirdEvent. No state is kept.
 */
#include "platform/analytics/FacebookEventLog.h"

#include <vector>

namespace QV::NativeCore {

void FacebookEventLog::LogEvent(const std::string& eventName) {
    Wsdk::ThirdEvent::TrackEvent(eventName, std::vector<std::string>{kPlugin});
}

void FacebookEventLog::LogEvent(const std::string& eventName, const engine::Decimal& amount,
                                const QVFramework::JsonDictionary& args) {
    // WriteArgs has already logged the reason when it gives none, so the event is dropped quietly
    // here. The optional text as third argument selects the sum form; a vector there would select
    // the 201 form.
    if (auto argsJson = Wsdk::ThirdEvent::WriteArgs(args))
        Wsdk::ThirdEvent::TrackEvent(eventName, std::optional<std::string>(amount.ToString()), argsJson);
}

void FacebookEventLog::LogPurchase(const engine::Decimal& price, const std::string& currency,
                                   const QVFramework::JsonDictionary& args) {
    if (auto argsJson = Wsdk::ThirdEvent::WriteArgs(args))
        Wsdk::ThirdEvent::TrackPurchase(price.ToString(), currency, argsJson);
}

void FacebookEventLog::LogPurchase(const engine::Decimal& price, const std::string& currency) {
    // std::nullopt leaves "params" out of the record altogether.
    Wsdk::ThirdEvent::TrackPurchase(price.ToString(), currency, std::nullopt);
}

void FacebookEventLogForLua::LogEvent(const std::string& eventName) {
    FacebookEventLog::LogEvent(eventName);
}

void FacebookEventLogForLua::LogEvent(const std::string& eventName,
                                      const std::optional<std::string>& amountStr,
                                      const std::optional<std::string>& argsJson) {
    // An absent or unreadable amount is logged in ThirdEvent and the event is not sent, even if
    // argsJson is good.
    Wsdk::ThirdEvent::TrackEvent(eventName, amountStr, argsJson);
}

void FacebookEventLogForLua::LogPurchase(const std::optional<std::string>& priceStr,
                                         const std::optional<std::string>& currency,
                                         const std::optional<std::string>& argsJson) {
    Wsdk::ThirdEvent::TrackPurchase(priceStr, currency, argsJson);
}

}  // namespace QV::NativeCore
