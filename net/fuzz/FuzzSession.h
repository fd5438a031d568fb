#pragma once
// The session core without a socket, for the fuzz targets: bodies are handed to it as the socket would
// cut them, every event it raises is kept, and each event's text is checked against the peer-text bound.

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "net/client/WNetConnectConfiguration.h"
#include "net/detail/PeerInput.h"
#include "net/session/SessionChannel.h"
#include "net/wire/Rc4Encrypt.h"
#include "net/wire/WNetErrors.h"
#include "net/wire/WNetIncomingMessage.h"
#include "net/wire/WNetOutgoingMessage.h"

namespace QV::WNet::fuzz {

inline constexpr char kInitialKey[] = "Fuzz-session-initial-key";
inline constexpr char kSessionKey[] = "vFuzzSessionKey";

// Plain messages, no pools.
class FuzzOwner final : public ISessionChannelOwner {
  public:
    FuzzOwner() {
        engine::Log::SetConsoleEnabled(false);  // error events of bad input would flood the run's output
        config_.SetInitializeExchangeRc4Key(kInitialKey);
        config_.EnableMessageType(WNetIncomingMessageType::DebugMessage);
    }
    const WNetConnectConfiguration& Configuration() const override { return config_; }
    std::unique_ptr<Impl::WNetOutgoingMessage> CreateOutgoingMessage(WNetOutgoingMessageType kind) override {
        auto message = std::make_unique<Impl::WNetOutgoingMessage>();
        message->SetMessageType(kind);
        return message;
    }
    std::unique_ptr<Impl::WNetIncomingMessage> CreateIncomingMessage(
        WNetIncomingMessageType kind, std::vector<std::uint8_t> data) override {
        auto message = std::make_unique<Impl::WNetIncomingMessage>(kind);
        message->SetBuffer(std::move(data));
        return message;
    }
    void Recycle(std::unique_ptr<Impl::WNetOutgoingMessage>) override {}
    void Recycle(std::unique_ptr<Impl::WNetIncomingMessage>) override {}

  private:
    WNetConnectConfiguration config_;
};

class FuzzSession final : public SessionChannel {
  public:
    // Starts in the given transport status and context, under the session key (the handshake, in
    // VerifyConnecting, comes under the initial key).
    FuzzSession(FuzzOwner& owner, WNetConnectStatus status, WNetConnectContext context)
        : SessionChannel(owner), owner_(owner) {
        rc4Encrypt_.SetKey(kSessionKey);
        actualStatus_ = status;
        visibleStatus_ =
            status == WNetConnectStatus::VerifyConnecting ? status : WNetConnectStatus::Connected;
        connectContext_ = context;
    }

    // A body as the server would send it: the plain bytes under the key the session now reads with.
    void Receive(std::span<const std::uint8_t> plain) {
        const std::vector<std::uint8_t> sealed =
            actualStatus_ == WNetConnectStatus::VerifyConnecting
                ? Encrypt::Impl::Rc4Encrypt::Encrypt(AsBytes(kInitialKey), plain)
                : rc4Encrypt_.EncryptBytes(plain);
        receiveMessageQueue_.push_back(owner_.CreateIncomingMessage(WNetIncomingMessageType::Data, sealed));
    }

    // Decodes and dispatches everything received, pass after pass, as Update would.
    void Pass() {
        try {
            while (!receiveMessageQueue_.empty()) DecodeReceivedBodies();
        } catch (const std::exception& e) {
            LogError(WNetErrorCode::kUpdateFailed,
                     std::string("Channel update throw exception : ") + e.what());
        }
    }

    std::size_t Events() const { return events_; }

    IPEndPoint RemoteEndPoint() const override { return {}; }
    void Update() override { Pass(); }
    void Close() override { CloseSession(); }
    std::unique_ptr<IWNetIncomingMessage> ReadMessage() override { return nullptr; }

  private:
    static std::span<const std::uint8_t> AsBytes(std::string_view text) {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }

    bool HasTransport() const override { return false; }
    void ConnectInternalAsync() override {}
    void Disconnect(int code, bool serverRefuse) override {
        SetActualStatus(WNetConnectStatus::Disconnected, code, serverRefuse);
    }
    void LogConnectStatusChange(WNetConnectStatus, int, bool) override { ++events_; }
    IncomingPtr CreateErrorEvent(const std::string& text) override {
        IncomingPtr message = owner_.CreateIncomingMessage(WNetIncomingMessageType::ErrorMessage, {});
        message->SetErrorMsg(text);
        return message;
    }
    void QueueForApplication(IncomingPtr message) override {
        // A quoted peer text is cut to the bound and a short note of its length.
        if (message->ErrorMsg().size() > detail::kPeerTextLimit + 64) __builtin_trap();
        ++events_;
    }

    FuzzOwner& owner_;
    std::size_t events_ = 0;
};

}  // namespace QV::WNet::fuzz
