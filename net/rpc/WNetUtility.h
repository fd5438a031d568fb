#pragma once
// The version query: before login the client asks the game gateway which version it must run and where the
// content servers are. A request/reply on (3, 2) with a JSON text both ways. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QV::WNet::Utility {

class WNetUtility {
  public:
    // An absent string is null in JSON and nil for the scripts.
    struct ReqVsn {
        std::optional<std::string> vsn;
        std::optional<std::string> appName;
        int sid = 0;

        // {"vsn":…,"appName":…,"sid":…} in that order.
        std::string ToJson() const;
    };

    struct RspVsn {
        bool isSuccess = false;
        std::string errorMsg;
        std::optional<std::string> vsn;
        std::optional<std::vector<std::string>> cdnUrl;  // null when the reply has no "cdnUrl"
        std::optional<std::string> md5;
        std::optional<std::string> storeUrl;
        bool disableApkDownload = false;
        std::optional<std::string> speedCheckFile;

        // Fills the fields the reply holds. False, with the reason in `error`, when the text is not a JSON
        // object or a key holds another JSON type; fields read before the bad key stay filled.
        bool FromJson(std::string_view json, std::string* error = nullptr);
        // The six reply keys, "vsn", "cdnUrl", "md5", "storeUrl", "disableApkDownload", "speedCheckFile";
        // the outcome fields are not written.
        std::string ToString() const;
    };

    using RspVsnCallback = std::function<void(std::shared_ptr<RspVsn>)>;

    static constexpr std::uint8_t kGroup = 3;
    static constexpr std::uint8_t kCmd = 2;

    // Calls back once with a new record: isSuccess false and the reason when the request or the reply's
    // reading failed; without `reqVsn`, at once with isSuccess false.
    static void RequestVsnInternal(const std::string& url, int port, std::shared_ptr<const ReqVsn> reqVsn,
                                   RspVsnCallback rspVsnCallback, int retryCount, float timeout);
};

}  // namespace QV::WNet::Utility
