#pragma once
// The service endpoints handed to the scripts: a value record, copied when assigned.

#include <cstdint>
#include <string>

namespace QV {

class SocketDomains {
  public:
    SocketDomains() = default;
    SocketDomains(std::string wgateDomainName, int32_t wgatePortNumber, std::string hotUpdateUrl,
                  std::string chatServerUrl, std::string wpayServerUrl, std::string questionUrl)
        : wgateDomainName(std::move(wgateDomainName)),
          wgatePortNumber(wgatePortNumber),
          hotUpdateUrl(std::move(hotUpdateUrl)),
          chatServerUrl(std::move(chatServerUrl)),
          wpayServerUrl(std::move(wpayServerUrl)),
          questionUrl(std::move(questionUrl)) {}

    std::string wgateDomainName;  // game gateway host
    int32_t wgatePortNumber = 0;
    std::string hotUpdateUrl;
    std::string chatServerUrl;
    std::string wpayServerUrl;
    std::string questionUrl;  // question or survey page
};

}  // namespace QV
