#pragma once
// QVUtility::Http: the HTTP front end. Every request goes to the installed IHttpHelper (the HTTP adapter
// installs itself at start-up); without one, each form logs the engine error
// "QVUtility.Http did not have valid HttpHelper, please call SetHttpHelper first" and returns empty.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/util/QVUtility.h"

namespace QVFramework {

// Request methods, numbered as the HTTP client numbers them.
enum class HTTPMethods {
    Get = 0,
    Head = 1,
    Post = 2,
    Put = 3,
    Delete = 4,
    Patch = 5,
    Merge = 6,
    Options = 7
};

class QVUtility::IHttpHelper {
  public:
    using Header = std::map<std::string, std::string>;
    // (code, text, error): 0 and the body on success, the status or -1 and an error text otherwise.
    using Callback = std::function<void(int code, const std::string& text, const std::string& error)>;
    // Opaque: callers keep it only to know a request is in flight. Empty when nothing was sent.
    using Request = std::shared_ptr<void>;

    virtual ~IHttpHelper() = default;
    // `header` may be absent and `callback` empty; `urlEncoded` sends `data` as a form-URL-encoded body.
    virtual Request SendRequest(HTTPMethods method, const std::string& url, std::optional<Header> header,
                                const std::string& data, Callback callback, bool urlEncoded) = 0;
};

class QVUtility::Http {
  public:
    using Header = IHttpHelper::Header;
    using Callback = IHttpHelper::Callback;
    using Request = IHttpHelper::Request;
    // The connect attempt a resolver runs with the addresses it found; a non-empty text on success.
    using ConnectTask = std::function<std::string(const std::vector<std::string>& addresses, int port)>;
    using DnsResolver = std::function<bool(const std::string& hostName, int port, const ConnectTask& task)>;

    // Installs (replaces) the implementation; called once at start-up, before requests are sent.
    static void SetHttpHelper(std::shared_ptr<IHttpHelper> helper);
    // Kept for an HTTP layer that resolves names itself; no request here consults it.
    static void SetDnsResolver(DnsResolver resolver);
    static DnsResolver GetDnsResolver();

    static Request SendRequest(HTTPMethods method, const std::string& url, Callback callback);
    static Request SendRequest(HTTPMethods method, const std::string& url, Header header, Callback callback);
    static Request SendUrlEncodedRequest(HTTPMethods method, const std::string& url, Header header,
                                         const std::string& data, Callback callback);
    // The header map read from `headerJson` (an object of texts; none when the text is empty). A text that
    // does not read as such throws StageworkException, as QVUtility::Json does.
    static Request SendRequest(HTTPMethods method, const std::string& url, std::string_view headerJson,
                               const std::string& data, Callback callback);

  private:
    static std::shared_ptr<IHttpHelper> Helper();  // logs the error and gives empty when none is installed
};

}  // namespace QVFramework
