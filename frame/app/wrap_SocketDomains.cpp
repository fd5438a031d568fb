// How scripts see the service endpoints: a value they may construct, read and write.
#include "frame/app/SocketDomains.h"

#include <cstdint>
#include <string>

#include "binding/ClassBinder.h"

namespace QV {

void WrapSocketDomains(binding::LuaEnv& env) {
    binding::ClassBinder<SocketDomains>(env, "QV.SocketDomains")
        .Constructor<>()
        .Constructor<std::string, int32_t, std::string, std::string, std::string, std::string>()
        .Property("wgateDomainName", &SocketDomains::wgateDomainName)
        .Property("wgatePortNumber", &SocketDomains::wgatePortNumber)
        .Property("hotUpdateUrl", &SocketDomains::hotUpdateUrl)
        .Property("chatServerUrl", &SocketDomains::chatServerUrl)
        .Property("wpayServerUrl", &SocketDomains::wpayServerUrl)
        .Property("questionUrl", &SocketDomains::questionUrl);
}

}  // namespace QV
