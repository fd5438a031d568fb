#pragma once

#include <string>
#include <vector>

#include "net/client/IPAddress.h"
#include "net/client/WNetServiceType.h"
#include "net/wire/IWNetIncomingMessage.h"

namespace QV::WNet {

// Every setting of one connection, with its default. Times are seconds. Copied by the connection that
// uses it; the copy is shared with its channels on the network thread.
class WNetConnectConfiguration {
  public:
    // Every default, then the two arguments. The handshake key defaults to the deployment setting
    // (WNetSettings), read here: "" when the app has not set it.
    explicit WNetConnectConfiguration(WNetServiceType serviceType = WNetServiceType::TCPService,
                                      std::string uniqueIdentifier = "Default");

    // The result of a name resolution that timed out: no address.
    static const std::vector<IPAddress>& DefaultIPAddresses();

    // Kinds of event a connection does not raise.
    WNetIncomingMessageType DisabledMessageTypes() const { return disabledMessageTypes_; }
    void SetDisabledMessageTypes(WNetIncomingMessageType kinds) { disabledMessageTypes_ = kinds; }
    // Clears the kind's bits from the disabled set.
    void EnableMessageType(WNetIncomingMessageType kind);
    // True when any bit of the kind is not disabled; Error (0) has no bit and is never enabled.
    bool IsMessageTypeEnabled(WNetIncomingMessageType kind) const;

    WNetServiceType ServiceType() const { return serviceType_; }
    void SetServiceType(WNetServiceType type) { serviceType_ = type; }
    const std::string& UniqueIdentifier() const { return uniqueIdentifier_; }
    void SetUniqueIdentifier(std::string id) { uniqueIdentifier_ = std::move(id); }
    // A secret shared with the server: never log it.
    const std::string& InitializeExchangeRc4Key() const { return initializeExchangeRc4Key_; }
    void SetInitializeExchangeRc4Key(std::string key) { initializeExchangeRc4Key_ = std::move(key); }

    int SendBufferCapacity() const { return sendBufferCapacity_; }
    void SetSendBufferCapacity(int bytes) { sendBufferCapacity_ = bytes; }
    int ReceiveBufferCapacity() const { return receiveBufferCapacity_; }
    void SetReceiveBufferCapacity(int bytes) { receiveBufferCapacity_ = bytes; }
    int MessagePoolCapacity() const { return messagePoolCapacity_; }
    void SetMessagePoolCapacity(int count) { messagePoolCapacity_ = count; }
    int AlreadySendMessageCacheCount() const { return alreadySendMessageCacheCount_; }
    void SetAlreadySendMessageCacheCount(int count) { alreadySendMessageCacheCount_ = count; }

    bool EnableSilenceReconnect() const { return enableSilenceReconnect_; }
    void SetEnableSilenceReconnect(bool enabled) { enableSilenceReconnect_ = enabled; }
    int AutoReconnectCount() const { return autoReconnectCount_; }
    void SetAutoReconnectCount(int count) { autoReconnectCount_ = count; }
    float ReconnectTimeoutTime() const { return reconnectTimeoutTime_; }
    void SetReconnectTimeoutTime(float seconds) { reconnectTimeoutTime_ = seconds; }
    // Countdown base: base × (attempts made + 1).
    float ReconnectBaseInterval() const { return reconnectBaseInterval_; }
    void SetReconnectBaseInterval(float seconds) { reconnectBaseInterval_ = seconds; }

    bool EnableHeartBeat() const { return enableHeartBeat_; }
    void SetEnableHeartBeat(bool enabled) { enableHeartBeat_ = enabled; }
    float HeartBeatInterval() const { return heartBeatInterval_; }
    void SetHeartBeatInterval(float seconds) { heartBeatInterval_ = seconds; }
    int MaxHeartBeatMissCount() const { return maxHeartBeatMissCount_; }
    void SetMaxHeartBeatMissCount(int count) { maxHeartBeatMissCount_ = count; }

    // Not read by the client.
    bool EnableStatistics() const { return enableStatistics_; }
    void SetEnableStatistics(bool enabled) { enableStatistics_ = enabled; }
    // First connect and handshake limit; also the name-resolution limit.
    float ConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(float seconds) { connectTimeout_ = seconds; }

  private:
    WNetIncomingMessageType disabledMessageTypes_ = WNetIncomingMessageType::DebugMessage;
    WNetServiceType serviceType_;
    std::string uniqueIdentifier_;
    std::string initializeExchangeRc4Key_;
    int sendBufferCapacity_ = 8192;
    int receiveBufferCapacity_ = 8192;
    int messagePoolCapacity_ = 20;
    int alreadySendMessageCacheCount_ = 15;
    bool enableSilenceReconnect_ = true;
    int autoReconnectCount_ = 3;
    float reconnectTimeoutTime_ = 10.0f;
    float reconnectBaseInterval_ = 5.0f;
    bool enableHeartBeat_ = true;
    float heartBeatInterval_ = 30.0f;
    int maxHeartBeatMissCount_ = 3;
    bool enableStatistics_ = false;
    float connectTimeout_ = 30.0f;
};

}  // namespace QV::WNet
