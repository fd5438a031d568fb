#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/wire/IWNetIncomingMessage.h"

namespace QV::WNet::Impl {

// One received frame or session event. Pooled by its connection; one holder at a time, so it needs no lock.
class WNetIncomingMessage : public IWNetIncomingMessage {
  public:
    // Every other field zero or empty.
    explicit WNetIncomingMessage(WNetIncomingMessageType type = WNetIncomingMessageType::Error)
        : messageType_(type) {}

    WNetIncomingMessageType MessageType() const override { return messageType_; }
    std::uint8_t Group() const override { return group_; }
    std::uint8_t CMD() const override { return cmd_; }
    const std::vector<std::uint8_t>& Data() const override { return buffer_; }
    int ErrorCode() const override { return errorCode_; }
    const std::string& ErrorMsg() const override { return errorMsg_; }
    const std::string& Domain() const override { return domain_; }
    const std::string& ServerAddress() const override { return serverAddress_; }
    int Port() const override { return port_; }
    std::int64_t ResolveTime() const override { return resolveTime_; }
    WNetConnectStatus ConnectStatus() const override { return connectStatus_; }

    virtual bool IsCompress() const { return isCompress_; }
    virtual std::uint32_t Seq() const { return seq_; }

    // The raw frame body while queued by the receive path, the payload once decoded.
    std::vector<std::uint8_t>& Buffer() { return buffer_; }
    void SetBuffer(std::vector<std::uint8_t> data) { buffer_ = std::move(data); }

    void SetMessageType(WNetIncomingMessageType type) { messageType_ = type; }
    void SetGroup(std::uint8_t group) { group_ = group; }
    void SetCMD(std::uint8_t cmd) { cmd_ = cmd; }
    void SetErrorCode(int code) { errorCode_ = code; }
    void SetErrorMsg(std::string text) { errorMsg_ = std::move(text); }
    void SetDomain(std::string domain) { domain_ = std::move(domain); }
    void SetServerAddress(std::string address) { serverAddress_ = std::move(address); }
    void SetPort(int port) { port_ = port; }
    void SetResolveTime(std::int64_t ms) { resolveTime_ = ms; }
    void SetConnectStatus(WNetConnectStatus status) { connectStatus_ = status; }
    void SetIsCompress(bool compressed) { isCompress_ = compressed; }
    void SetSeq(std::uint32_t seq) { seq_ = seq; }

    std::uint8_t Version() const { return version_; }
    void SetVersion(std::uint8_t version) { version_ = version; }
    // Server time carried by a heartbeat event.
    std::int64_t HeartbeatSyncTimestamp() const { return heartbeatSyncTimestamp_; }
    void SetHeartbeatSyncTimestamp(std::int64_t time) { heartbeatSyncTimestamp_ = time; }
    bool ServerRefuse() const { return serverRefuse_; }
    void SetServerRefuse(bool refused) { serverRefuse_ = refused; }

    // Kind Error, code -1, no text, header fields 0, no buffer; address, port, domain, resolve time, status,
    // heartbeat time and refusal keep their values (the pool's next user sets what it needs).
    void Reset();

  private:
    WNetIncomingMessageType messageType_;
    int errorCode_ = 0;
    std::string errorMsg_;
    std::vector<std::uint8_t> buffer_;
    WNetConnectStatus connectStatus_ = WNetConnectStatus::InvalidConnect;
    std::int64_t heartbeatSyncTimestamp_ = 0;
    std::string serverAddress_;
    std::string domain_;
    std::int64_t resolveTime_ = 0;
    int port_ = 0;
    std::uint8_t version_ = 0;
    bool isCompress_ = false;
    std::uint32_t seq_ = 0;
    std::uint8_t group_ = 0;
    std::uint8_t cmd_ = 0;
    bool serverRefuse_ = false;
};

}  // namespace QV::WNet::Impl
