// How scripts see the shared client: only the zero-byte reconnect switch.
#include "net/client/WNetClient.h"

#include "binding/ClassBinder.h"

namespace QV::WNet {

void WrapWNetClient(binding::LuaEnv& env) {
    binding::ClassBinder<WNetClient>(env, "QV.WNet.WNetClient")
        .StaticProperty("ActiveZeroByteReconnect", &WNetClient::ActiveZeroByteReconnect,
                        &WNetClient::SetActiveZeroByteReconnect);
}

}  // namespace QV::WNet
