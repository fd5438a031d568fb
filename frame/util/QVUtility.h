#pragma once
// The foundation's static helpers: composite formatting, MD5 digests, the upload signature, epoch times.
// The nested front ends live in their own headers: QVUtilityPath.h, QVUtilityHttp.h, QVUtilityJson.h.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/util/FormatArg.h"

namespace QVFramework {

class QVUtility {
  public:
    class Path;
    class Http;
    class Json;
    class IHttpHelper;

    enum class TicksType { S = 0, MS = 1, NS = 2 };

    // Composite formatting, invariant culture: "{n}", "{n,align}", "{n:fmt}" (D, X, F, N, G, E, P, R) and
    // "{{" / "}}". Throws FormatException when the text does not fit the arguments. Each thread reuses its
    // own builder; an argument whose ToString() formats again on the same thread gets a builder of its own.
    template <typename... Args>
    static std::string Format(std::string_view format, const Args&... args) {
        if constexpr (sizeof...(Args) == 0) {
            return FormatList(format, {});
        } else {
            const FormatArg list[] = {FormatArg(args)...};
            return FormatList(format, std::span<const FormatArg>(list));
        }
    }
    static std::string FormatList(std::string_view format, std::span<const FormatArg> args);

    // MD5 of the bytes of `value`, 32 upper-case hexadecimal digits.
    static std::string MD5Hash(std::string_view value);
    // MD5 of the stream's remaining bytes, 32 lower-case hexadecimal digits. A read failure throws.
    static std::string MD5Hash(std::istream& stream);
    // Upload signature: lower-case MD5 of the signing text followed by `tick`. Throws StageworkException
    // while no signing text is installed.
    static std::string MD5Tick(std::string_view tick);
    // Installs the signing text shared with the log service (34 ASCII characters, from the package settings
    // at start-up). An empty text removes it. Returns false, keeping the old one, for any other text.
    static bool SetSigningText(std::string_view text);

    // 1970-01-01 00:00:00 UTC.
    static std::chrono::system_clock::time_point StartTime();
    // The span from StartTime to `time` (now when absent): S and MS rounded to the nearest, halves to even;
    // NS in 100-nanosecond steps; any other type gives the smallest 64-bit value.
    static int64_t GetGameTime(TicksType type,
                               std::optional<std::chrono::system_clock::time_point> time = std::nullopt);
    // True when the device identifier is not empty and begins with the digit 2.
    static bool CheckShuMeiID(std::string_view smid);
};

}  // namespace QVFramework
