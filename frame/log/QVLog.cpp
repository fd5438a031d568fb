/*
 * Two front ends write to the engine's log. The client's compares each information or warning line
 * with one shared level before any formatting, while its errors skip the level. The foundation's
 * formats first, then Stamped puts the time in front, taken from a replaceable clock or from the
 * system; its bare Error goes out without a stamp.
 */
#include "frame/log/QVLog.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "engine/core/Log.h"
#include "frame/util/QVUtility.h"

namespace QV {

namespace {
// Written once at start-up and read from any thread: atomic, so the read is not a data race.
std::atomic<int> g_logType{2};
}  // namespace

int QVLog::LogType() {
    // Relaxed order is enough: the level stands alone and publishes no other data, so a thread may
    // just see a change a little late.
    return g_logType.load(std::memory_order_relaxed);
}
void QVLog::SetLogType(int type) {
    g_logType.store(type, std::memory_order_relaxed);
}

void QVLog::Info(std::string_view msg, const engine::Object* context) {
    // At the starting level 2, 2 > 2 is false and this line is dropped, while a warning passes
    // with 2 > 1.
    if (LogType() > 2) engine::Log::Write(engine::LogType::Log, msg, context);
}

void QVLog::Warning(std::string_view msg, const engine::Object* context) {
    if (LogType() > 1) engine::Log::Write(engine::LogType::Warning, msg, context);
}

void QVLog::Error(std::string_view msg, const engine::Object* context) {
    engine::Log::Write(engine::LogType::Error, msg, context);
}

void QVLog::InfoFormat(std::string_view format, const QVFramework::FormatArg& msg) {
    if (LogType() > 2) engine::Log::Info(QVFramework::QVUtility::FormatList(format, {&msg, 1}));
}

void QVLog::WarningFormat(std::string_view format, const QVFramework::FormatArg& msg) {
    if (LogType() > 1) engine::Log::Warning(QVFramework::QVUtility::FormatList(format, {&msg, 1}));
}

void QVLog::ErrorFormat(std::string_view format, const QVFramework::FormatArg& msg) {
    engine::Log::Error(QVFramework::QVUtility::FormatList(format, {&msg, 1}));
}

void QVLog::LogAssert(bool condition, std::string_view msg) {
    if (!condition) engine::Log::Error(msg);
}

}  // namespace QV

namespace QVFramework {

namespace {

std::mutex g_clockMutex;
QVLog::Clock g_clock;  // guarded by g_clockMutex; empty means the system's local time

std::chrono::local_seconds SystemLocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct; the shared buffer of localtime could be
    // overwritten by another logging thread.
    localtime_r(&now, &local);
    using namespace std::chrono;
    // tm counts years from 1900 and months from 0: 124, 11 and 31 make 2024/12/31.
    local_days day{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}

std::chrono::local_seconds LocalNow() {
    QVLog::Clock current;
    {
        std::lock_guard lock(g_clockMutex);
        // Copied so that the clock runs outside the lock; a clock that itself logs or calls
        // SetClock would otherwise deadlock. A thread may thus still call the old clock just after
        // SetClock returns.
        current = g_clock;
    }
    return current ? current() : SystemLocalNow();
}

// "[12/31/2024 23:59:58] : " + text: the invariant culture's general date and long time.
std::string Stamped(std::string_view text) {
    using namespace std::chrono;
    local_seconds now = LocalNow();
    local_days day = floor<days>(now);
    year_month_day ymd{day};
    hh_mm_ss hms{now - day};
    // With a four-digit year the stamp is 24 characters plus the terminator. Its length is later
    // used as the count to append, so the whole stamp must fit.
    char stamp[48];
    int length = std::snprintf(
        stamp, sizeof stamp, "[%02u/%02u/%04d %02d:%02d:%02d] : ", static_cast<unsigned>(ymd.month()),
        static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), static_cast<int>(hms.hours().count()),
        static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
    std::string line;
    line.reserve(static_cast<size_t>(length) + text.size());
    line.append(stamp, static_cast<size_t>(length)).append(text);
    return line;
}

}  // namespace

void QVLog::SetClock(Clock clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

void QVLog::Debug(std::string_view text, std::span<const FormatArg> args) {
    // Formatting comes before the stamp, so the stamp is never read as format text, and a text
    // that fails to format writes no line.
    engine::Log::Info(Stamped(QVUtility::FormatList(text, args)));
}

void QVLog::Warning(std::string_view message) {
    engine::Log::Warning(Stamped(message));
}

void QVLog::Warning(std::string_view text, std::span<const FormatArg> args) {
    engine::Log::Warning(Stamped(QVUtility::FormatList(text, args)));
}

void QVLog::Error(std::string_view message) {
    engine::Log::Error(message);
}

void QVLog::Error(std::string_view text, std::span<const FormatArg> args) {
    engine::Log::Error(Stamped(QVUtility::FormatList(text, args)));
}

}  // namespace QVFramework
