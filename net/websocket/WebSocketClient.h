#pragma once
// The WebSocket client for other libraries: a single connection with binary and text messages whose events
// fire inside Poll() on the polling thread (see detail/WebSocketClient.h).

#include "net/websocket/detail/WebSocketClient.h"

namespace QV::WNet {

using WebSocketClient = detail::WebSocketClient;

}  // namespace QV::WNet
