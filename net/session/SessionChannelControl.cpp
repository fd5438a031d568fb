// SessionChannel's session control: handshake and key exchange, heartbeat, kick and other-device notices,
// and the silent reconnect with resend. Runs on the channel's thread, inside Update and the public calls.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "net/detail/PeerInput.h"
#include "net/session/SessionChannel.h"
#include "net/wire/RsaEncrypt.h"
#include "net/wire/WNetErrors.h"
#include "net/wire/WNetException.h"
#include "net/wire/WNetTime.h"
#include "net/wire/WNetUtility.h"
#include "net/wire/detail/Base64.h"

namespace QV::WNet {

using QV::WNet::Impl::WNetIncomingMessage;
using QV::WNet::Impl::WNetOutgoingMessage;
using QVFramework::JsonDictionary;
using QVFramework::JsonValue;

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The view borrows the caller's bytes and copies nothing, so the span's storage has to outlive it.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Counterpart of AsText, under the same borrowing rule. The payload strings handed to Encode below
// are named locals, so they still exist while it reads them.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The payload as a JSON object; none for anything else, a nesting too deep included.
std::optional<JsonDictionary> ParseObject(std::span<const std::uint8_t> payload) {
    // ParsePeerObject takes text, so the bytes are reinterpreted in place. Callers have to test
    // the result, and each of them decides for itself what a failed parse means.
    return detail::ParsePeerObject(AsText(payload));
}

// Builds one JSON object as text. The braces are written here and the callback adds just the
// members, so a callback that writes nothing yields "{}".
template <typename Write>
std::string JsonText(Write&& write) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    write(writer);
    writer.EndObject();
    // Built from pointer and length, which copies the text out before the buffer goes away.
    return {buffer.GetString(), buffer.GetSize()};
}

// A string_view need not end in a zero byte, so the length is passed along with the pointer.
void Key(JsonWriter& writer, std::string_view key) {
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

// Owns copies of the values it carries, which lets the caller recycle the received frame as soon
// as parsing is done.
struct Handshake {
    std::int64_t sessionId = 0;
    std::string publicKey;
    std::string v;
};

// Throws WNetException when the frame is not the handshake: the pass reports it and the connect timer
// follows the attempt up. The texts name no field value: the frame carries session secrets.
Handshake ParseHandshake(std::span<const std::uint8_t> body, std::string_view initialKey) {
    // A fresh cipher keyed with the configured initial key is used here. The channel's own
    // rc4Encrypt_ is left alone, so a frame that fails to parse cannot disturb its state.
    Encrypt::Impl::Rc4Encrypt cipher;
    cipher.SetKey(initialKey);
    const std::vector<std::uint8_t> plain = cipher.DecryptBytes(body);
    const std::optional<JsonDictionary> document = ParseObject(plain);
    if (!document) throw WNetException("Handshake frame is not a JSON object");
    const std::optional<std::int64_t> session = detail::Int64Member(*document, "s");
    const JsonValue* publicKey = document->Find("public_key");
    const JsonValue* v = document->Find("v");
    // All three members are required. A session id that Int64Member cannot read counts as missing,
    // just like an absent key.
    if (!session || publicKey == nullptr || v == nullptr) {
        throw WNetException("Handshake frame lacks \"s\", \"public_key\" or \"v\"");
    }
    return {*session, detail::ValueText(*publicKey), detail::ValueText(*v)};
}

}  // namespace

// ---- handshake ----

void SessionChannel::HandleFirstReceiveMessage(IncomingPtr body) {
    // Everything that can fail comes first, so a bad handshake changes nothing.
    const Handshake handshake = ParseHandshake(body->Data(), Config().InitializeExchangeRc4Key());
    // The client's half of the session key: 12 random characters. The server learns them from the
    // RSA reply, and both sides append them to "v". A "v" of 20 characters thus gives a key of 32.
    const std::string r = WNetUtility::GetRandomString(12);
    const std::string reply = Encrypt::Impl::RsaEncrypt::Encrypt(handshake.publicKey, r, true);
    if (reply.empty()) throw WNetException("Handshake public key is empty");
    owner_.Recycle(std::move(body));

    // In a reconnect the channel is not Connected yet. That comes when FilterServerResendPack
    // accepts the server's pack. Messages in waitingSendMessagesQueue_ stay there meanwhile, and
    // ResendMissingOutgoingMessage puts them into the client's own pack.
    if (connectContext_ == WNetConnectContext::Reconnect) {
        actualStatus_ = WNetConnectStatus::Reconnecting;  // the visible status stays
        // The key-exchange reply has to be queued before the reconnect request. The request goes
        // out under the new key, which the server can build only after reading the reply.
        ExchangeRc4KeyWithServer(handshake.sessionId, handshake.v + r, reply);
        SendReconnectMessage();
        return;
    }
    OnConnectVerified();
    SetActualStatus(WNetConnectStatus::Connected);
    ExchangeRc4KeyWithServer(handshake.sessionId, handshake.v + r, reply);
    // Messages sent before the first Connected leave now, behind the key-exchange reply, in seq order.
    for (OutgoingPtr& message : waitingSendMessagesQueue_) sendMessageQueue_.push_back(std::move(message));
    waitingSendMessagesQueue_.clear();
    isStartConnectTimeout_ = false;
    // Moves the heartbeat clock back, so the next HeartBeat call finds the interval already over.
    ForceSendHeartBeatImmediately();
}

// Switches the cipher to the new session key, records key and session id, and queues the RSA
// reply. Takes keyText by value because it is first read by SetKey and then moved into newRc4_;
// swapping those steps would key the cipher with a moved-from string.
void SessionChannel::ExchangeRc4KeyWithServer(std::int64_t sessionId, std::string keyText,
                                              const std::string& reply) {
    // Every later frame both ways is under the new key, the reply itself excepted (it goes plain).
    rc4Encrypt_.SetKey(keyText);
    // An empty oldRc4_ means no reconnect is holding an earlier session. Say session A drops,
    // attempt B gets through the handshake and drops too, then C connects: B's exchange stores A,
    // and C's finds oldRc4_ filled and leaves it, so the server is still asked for A. On the very
    // first connect newRc4_ is empty, so oldRc4_ stays empty as well.
    if (oldRc4_.empty()) {
        // The last established session, kept through every attempt of one silent reconnect.
        oldRc4_ = std::move(newRc4_);
        oldSessionId_ = sessionId_;
    }
    newRc4_ = std::move(keyText);
    sessionId_ = sessionId;

    OutgoingPtr message = owner_.CreateOutgoingMessage(WNetOutgoingMessageType::UserData);
    // Group 0 carries the session's own control frames; command 0 is the key-exchange reply.
    message->Encode(0, 0, AsBytes(reply));
    message->SetSeq(0);
    sendMessageQueue_.push_back(std::move(message));
}

// Asks the server to continue the earlier session on this connection. It names that session by its
// id and key and gives the last sequence number received, from which the server can tell what to
// send again. FilterReconnectReply handles the answer. Has to run after ExchangeRc4KeyWithServer,
// which fills oldSessionId_ and oldRc4_.
void SessionChannel::SendReconnectMessage() {
    const std::string payload = JsonText([&](JsonWriter& writer) {
        Key(writer, "session");
        writer.Int64(oldSessionId_);
        Key(writer, "seqSc");
        writer.Uint(receiveSeq_);
        Key(writer, "rc4");
        writer.String(oldRc4_.data(), static_cast<rapidjson::SizeType>(oldRc4_.size()));
    });
    OutgoingPtr message = owner_.CreateOutgoingMessage(WNetOutgoingMessageType::UserData);
    message->Encode(0, 1, AsBytes(payload));
    message->SetSeq(0);
    sendMessageQueue_.push_back(std::move(message));
}

// ---- control filters ----

bool SessionChannel::FilterHeartBeatReply(WNetIncomingMessage& message) {
    if (message.Group() != 0 || message.CMD() != 2) return false;
    const std::optional<JsonDictionary> reply = ParseObject(message.Data());
    if (!reply) return true;
    ResetHeartBeatStatus();
    // A reply without a usable "time" still proves the connection alive; the timestamp is then 0
    // and the event is queued all the same.
    serverTimestamp_ = detail::Int64Member(*reply, "time").value_or(0);
    IncomingPtr event = owner_.CreateIncomingMessage(WNetIncomingMessageType::HeartBeatMessage, {});
    event->SetHeartbeatSyncTimestamp(serverTimestamp_);
    QueueForApplication(std::move(event));
    return true;
}

// Handles the server's answer to SendReconnectMessage. It takes the frame only in the Reconnect
// context. An unreadable answer or a refusal ends the session, while acceptance leads to the
// resend of what the server lacks. The channel is not yet Connected on return;
// FilterServerResendPack completes that.
bool SessionChannel::FilterReconnectReply(WNetIncomingMessage& message) {
    if (message.Group() != 0 || message.CMD() != 1 || connectContext_ != WNetConnectContext::Reconnect) {
        return false;
    }
    const std::optional<JsonDictionary> reply = ParseObject(message.Data());
    // Plain values rather than optionals: GCC's optimiser misreads an optional's flag here as uninitialised.
    bool hasErrorNumber = false;
    std::int64_t errorNumber = 0;
    // -1 stands for a missing "seqCs" and lies outside the accepted range, so one range check
    // covers both cases.
    std::int64_t seqCs = -1;
    if (reply) {
        if (const std::optional<std::int64_t> value = detail::Int64Member(*reply, "errno")) {
            hasErrorNumber = true;
            errorNumber = *value;
        }
        seqCs = detail::Int64Member(*reply, "seqCs").value_or(-1);
    }
    // Sequence numbers are 32-bit, so 0 to 4294967295 is accepted. Checking before the cast
    // matters: 4294967296 would otherwise wrap to 0 and make the whole cache look unreceived.
    const bool seqCsValid = seqCs >= 0 && seqCs <= std::numeric_limits<std::uint32_t>::max();
    // "seqCs" is demanded only when "errno" is 0. A refusal may come without it and is reported
    // with its own code below.
    if (!hasErrorNumber || (errorNumber == 0 && !seqCsValid)) {
        // Leaving the Reconnect context first keeps UpdateSmartReconnect from opening another
        // connection for a session that has been given up.
        connectContext_ = WNetConnectContext::Invalid;
        DisconnectAndShow(WNetErrorCode::kDisconnected, true);
        LogError(WNetErrorCode::kDisconnected,
                 "Try reconnect failed,deserialize data failed " + std::string(AsText(message.Data())), true);
        return true;
    }
    if (errorNumber != 0) {
        connectContext_ = WNetConnectContext::Invalid;
        DisconnectAndShow(WNetErrorCode::kReconnectRefused, true);
        LogError(WNetErrorCode::kReconnectRefused,
                 "Try reconnect failed,server refuse with code " + std::to_string(errorNumber), true);
        return true;
    }
    ResendMissingOutgoingMessage(static_cast<std::uint32_t>(seqCs));
    return true;
}

// Last step of a silent reconnect: queues the messages the server sent again, then returns the
// channel to normal running. The pack is read completely before any member changes, so a faulty
// entry leaves the reconnect state as it was.
bool SessionChannel::FilterServerResendPack(WNetIncomingMessage& message) {
    if (message.Group() != 0 || message.CMD() != 3) return false;
    std::string fault;
    std::vector<IncomingPtr> resent = ReadServerResendPack(message.Data(), fault);
    if (!fault.empty()) {
        // All of the pack or none of it; the connect timer follows the attempt up.
        LogWarning("Server resend pack dropped: " + fault);
        LogError(WNetErrorCode::kFramingFailed, "Deserialize data error.");
        return true;
    }
    for (IncomingPtr& data : resent) {
        // Counted as received, so a further reconnect does not ask for them again; an older message
        // resent never takes back what was acknowledged already.
        if (data->Group() != 0) receiveSeq_ = std::max(receiveSeq_, data->Seq());
        QueueForApplication(std::move(data));
    }

    // The reconnect has succeeded, so the attempt count and the delay go back to their starting
    // values. A later drop then gets the full number of attempts again, beginning with the
    // shortest wait.
    tryReconnectCount_ = 0;
    smartStatus_ = SmartReconnectStatus::None;
    smartReconnectInterval_ = Config().ReconnectBaseInterval();
    SetConnectContext(WNetConnectContext::NewConnect);
    SetActualStatus(WNetConnectStatus::Connected);
    isStartConnectTimeout_ = false;
    // Has to come before ForceSendHeartBeatImmediately. The reset sets the heartbeat time to now,
    // and done afterwards it would put the forced beat off by a whole interval.
    ResetHeartBeatStatus();
    // newRc4_ and sessionId_ now describe the established session. Emptying oldRc4_ lets the next
    // key exchange save them; if it stayed filled, a later reconnect would ask for a session that
    // is already over.
    oldRc4_.clear();
    oldSessionId_ = 0;
    ForceSendHeartBeatImmediately();
    return true;
}

// Turns the "pack" array into messages, keeping its order. Each entry is the Base64 text of one
// message with its header. On any failure fault is set and the result is empty; an empty result
// with no fault means there was nothing to resend, which still completes the reconnect.
std::vector<SessionChannel::IncomingPtr> SessionChannel::ReadServerResendPack(
    std::span<const std::uint8_t> payload, std::string& fault) {
    std::vector<IncomingPtr> resent;
    const std::optional<JsonDictionary> pack = ParseObject(payload);
    if (!pack) {
        fault = "the payload is not a JSON object";
        return {};
    }
    if (pack->Empty()) return {};  // an empty pack
    const QVFramework::JsonList* list = detail::ListMember(*pack, "pack");
    if (list == nullptr) {
        fault = "\"pack\" is not an array";
        return {};
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
        // Counted from 1 for the log, so the element at index 0 is reported as "entry 1".
        const std::string entryName = "entry " + std::to_string(i + 1);
        const std::string* text = (*list)[i].Get<std::string>();
        if (text == nullptr) {
            fault = entryName + " is not a text";
            return {};
        }
        std::optional<std::vector<std::uint8_t>> body = QV::WNet::detail::Base64Decode(*text);
        if (!body) {
            fault = entryName + " is not Base64";
            return {};
        }
        IncomingPtr data = owner_.CreateIncomingMessage(WNetIncomingMessageType::Data, std::move(*body));
        // The header is read first because it supplies the compression flag tested next, as well
        // as the group and sequence number the caller uses.
        if (!messageService_.DeserializeRaw(*data)) {
            fault = entryName + " is shorter than a message header";
            return {};
        }
        if (data->IsCompress()) {
            // A resent frame carries its payload as it was first sent: inflate it like a live one.
            std::optional<std::vector<std::uint8_t>> inflated =
                messageService_.DeCompressBuffer(data->Data());
            if (!inflated) {
                fault = entryName + " does not inflate";
                return {};
            }
            data->SetBuffer(std::move(*inflated));
        }
        resent.push_back(std::move(data));
    }
    return resent;
}

// Ends the session at the server's request. With the context Invalid, no silent reconnect follows.
bool SessionChannel::FilterKick(WNetIncomingMessage& message) {
    if (message.Group() != 0 || message.CMD() != 9) return false;
    std::string reason = "KickNtf";
    if (const std::optional<JsonDictionary> notice = ParseObject(message.Data())) {
        const JsonValue* member = notice->Find("reason");
        // A notice that is an object but has no "reason", or a null one, gives an empty text.
        // "KickNtf" remains only when the payload is not an object.
        reason = member == nullptr || member->IsNull() ? "" : detail::ValueText(*member);
    }
    LogError(WNetErrorCode::kKicked, reason);
    connectContext_ = WNetConnectContext::Invalid;
    DisconnectAndShow(WNetErrorCode::kKicked);
    return true;
}

// Same ending as FilterKick under a different error code. The payload is not read, so a malformed
// one makes no difference.
bool SessionChannel::FilterOtherDeviceLogin(WNetIncomingMessage& message) {
    if (message.Group() != 0 || message.CMD() != 8) return false;
    LogError(WNetErrorCode::kOtherDeviceLogin, "Other Device login..");
    connectContext_ = WNetConnectContext::Invalid;
    DisconnectAndShow(WNetErrorCode::kOtherDeviceLogin);
    return true;
}

// ---- resend ----

void SessionChannel::ResendMissingOutgoingMessage(std::uint32_t seqCs) {
    // seqCs is the last client message the server holds. With 6, 7, 8 and 9 cached and seqCs 7,
    // messages 6 and 7 are recycled while 8 and 9 are collected. A frame with seq 0 is never
    // greater than seqCs, so control frames queued with that number cannot enter the pack.
    std::vector<OutgoingPtr> collected;
    for (OutgoingPtr& message : alreadySendMessagesQueue_) {
        if (message->Seq() > seqCs) {
            collected.push_back(std::move(message));
        } else {
            owner_.Recycle(std::move(message));
        }
    }
    alreadySendMessagesQueue_.clear();
    // Waiting messages were not sent before, so they follow the cached ones and the pack keeps
    // sending order.
    for (OutgoingPtr& message : waitingSendMessagesQueue_) collected.push_back(std::move(message));
    waitingSendMessagesQueue_.clear();

    const std::string payload = JsonText([&](JsonWriter& writer) {
        Key(writer, "pack");
        writer.StartArray();
        for (const OutgoingPtr& message : collected) {
            writer.StartArray();
            // Each message becomes an array of byte values, for example [1,0,255], unlike the
            // server's pack with its Base64 texts. With nothing collected the payload is
            // {"pack":[]}, and it is sent all the same.
            for (const std::uint8_t byte : messageService_.SerializeRaw(*message)) writer.Uint(byte);
            writer.EndArray();
        }
        writer.EndArray();
    });
    OutgoingPtr pack = owner_.CreateOutgoingMessage(WNetOutgoingMessageType::UserData);
    pack->Encode(0, 3, AsBytes(payload));
    pack->SetSeq(0);
    sendMessageQueue_.push_back(std::move(pack));

    // Kept for resend: should this socket fail before the server has read the pack, the next reconnect's
    // "seqCs" tells again which of them it holds.
    for (OutgoingPtr& message : collected) CacheAlreadySendMessage(std::move(message));
}

// ---- heartbeat ----

void SessionChannel::HeartBeat() {
    const WNetConnectConfiguration& config = Config();
    if (!config.EnableHeartBeat() || actualStatus_ != WNetConnectStatus::Connected) return;
    const double now = WNetTime::Now();
    const double wait = now - lastSendHeartBeatTime_;
    if (wait < config.HeartBeatInterval()) return;
    ++sendHeartBeatCount_;
    // The count is raised before the test. With a maximum of 3, three beats may go unanswered, and
    // when the fourth falls due a reconnect starts in its place. The second condition catches a
    // long gap between passes, after which the connection is not worth probing.
    if (sendHeartBeatCount_ > config.MaxHeartBeatMissCount() || wait > maxHeartBeatMissTime_) {
        StartSmartReconnectCountdown();
        // Starts the count afresh, so the misses of the lost connection are not held against the
        // next one.
        ResetHeartBeatStatus();
        return;
    }
    const std::int64_t clientNow = WNetTime::ClientNowSeconds();
    const std::string payload = JsonText([&](JsonWriter& writer) {
        Key(writer, "timestamp");
        // A clock before the epoch is sent as 0. Without the clamp, -5 would be written as
        // 18446744073709551611.
        writer.Uint64(static_cast<std::uint64_t>(std::max<std::int64_t>(0, clientNow)));
    });
    OutgoingPtr message = owner_.CreateOutgoingMessage(WNetOutgoingMessageType::UserData);
    message->Encode(0, 2, AsBytes(payload));
    SendInternal(std::move(message));
    lastSendHeartBeatTime_ = now;
}

void SessionChannel::ResetHeartBeatStatus() {
    sendHeartBeatCount_ = 0;
    lastSendHeartBeatTime_ = WNetTime::Now();
}

// Makes a beat due instead of sending one. With an interval of 10 at time 100 the last beat is set
// to 89, so the next HeartBeat sees a wait of 11. The miss count stays as it is, while the
// reconnect attempts start again from 0.
void SessionChannel::ForceSendHeartBeatImmediately() {
    tryReconnectCount_ = 0;
    lastSendHeartBeatTime_ = WNetTime::Now() - Config().HeartBeatInterval() - 1.0;
}

// Tests the connection through an early heartbeat. The beat leaves from HeartBeat and under its
// conditions, so nothing is sent while heartbeats are disabled or the channel is not Connected.
void SessionChannel::ForceProbeNetwork() {
    tryReconnectCount_ = 0;
    ForceSendHeartBeatImmediately();
}

// ---- silent reconnect ----

bool SessionChannel::StartSmartReconnectCountdown() {
    const WNetConnectConfiguration& config = Config();
    if (!config.EnableSilenceReconnect()) {
        if (!HasTransport()) return false;
        connectContext_ = WNetConnectContext::Invalid;
        Disconnect(WNetErrorCode::kDisconnected);
        LogError(WNetErrorCode::kDisconnected, "Disable silence reconnect, connect disconnect !!!");
        return true;
    }
    // One drop can be noticed several times, for instance by a socket error and by the heartbeat.
    // A countdown already running is left alone, so its wait is not restarted.
    if (smartStatus_ == SmartReconnectStatus::Countdown) return true;
    if (TryReconnect()) {
        // The wait grows with each attempt made: for a base of 2 it is 2, then 4, then 6.
        smartReconnectInterval_ = config.ReconnectBaseInterval() * (tryReconnectCount_ + 1);
        lastSmartStartTime_ = WNetTime::Now();
        smartStatus_ = SmartReconnectStatus::Countdown;
        return true;
    }
    smartStatus_ = SmartReconnectStatus::None;
    smartReconnectInterval_ = config.ReconnectBaseInterval();
    return false;
}

// Decides whether the session may be continued. True means the old transport is gone and the
// messages are saved, but no new connection has been opened yet. False means the session is over
// and the error has been reported.
bool SessionChannel::TryReconnect() {
    const WNetConnectConfiguration& config = Config();
    if (!config.EnableSilenceReconnect()) {
        connectContext_ = WNetConnectContext::Invalid;
        DisconnectAndShow(WNetErrorCode::kDisconnected);
        LogError(WNetErrorCode::kDisconnected,
                 "TryReconnect, Disable silence reconnect, connect disconnect !!!");
        return false;
    }
    if (visibleStatus_ != WNetConnectStatus::Connected) {
        // The application never saw the session established: nothing to continue.
        connectContext_ = WNetConnectContext::Invalid;
        DisconnectAndShow(WNetErrorCode::kDisconnected);
        LogError(WNetErrorCode::kDisconnected, "TryReconnect, channel never connected, disconnect !!!");
        return false;
    }
    // The first drop passes whatever the count is, as the context is not Reconnect yet. With
    // AutoReconnectCount 3, further failures pass at counts 1 and 2 and the one at 3 gives up,
    // which makes three connection attempts.
    if (connectContext_ != WNetConnectContext::Reconnect ||
        tryReconnectCount_ < config.AutoReconnectCount()) {
        PrepareReconnect();
        return true;
    }
    connectContext_ = WNetConnectContext::Invalid;
    DisconnectAndShow(WNetErrorCode::kDisconnected);
    tryReconnectCount_ = 0;
    LogError(WNetErrorCode::kDisconnected, "Try reconnect failed, channel disconnect.");
    return false;
}

void SessionChannel::PrepareReconnect() {
    SetConnectContext(WNetConnectContext::Reconnect);
    Disconnect(0, false);
    // Messages queued but not yet framed join the cache behind those already sent, so
    // ResendMissingOutgoingMessage finds them in order. Left in the queue, they would go out on
    // the new socket ahead of its handshake.
    while (!sendMessageQueue_.empty()) {
        OutgoingPtr message = std::move(sendMessageQueue_.front());
        sendMessageQueue_.pop_front();
        CacheAlreadySendMessage(std::move(message));
    }
    // Bodies not yet decoded are dropped: the server resends what "seqSc" does not cover.
    for (IncomingPtr& body : receiveMessageQueue_) owner_.Recycle(std::move(body));
    receiveMessageQueue_.clear();
}

void SessionChannel::UpdateSmartReconnect() {
    if (smartStatus_ != SmartReconnectStatus::Countdown) return;
    if (WNetTime::Now() - lastSmartStartTime_ < smartReconnectInterval_) return;
    // The status has to leave Countdown before connecting. ConnectInternalAsync can fail at once
    // and call StartSmartReconnectCountdown again, which would take the old countdown for a
    // running one and plan no further attempt.
    smartStatus_ = SmartReconnectStatus::TryReconnect;
    if (connectContext_ == WNetConnectContext::Reconnect &&
        actualStatus_ == WNetConnectStatus::Disconnected) {
        // Raised before connecting, so a failure inside the call already gets the longer wait.
        ++tryReconnectCount_;
        ConnectInternalAsync();  // the same address: no new name resolution
    }
}

// Reconnects at once, without the countdown. From any state but Connected and Disconnected it does
// nothing, which protects an attempt in progress.
void SessionChannel::Reconnect() {
    if (actualStatus_ != WNetConnectStatus::Connected && actualStatus_ != WNetConnectStatus::Disconnected)
        return;
    PrepareReconnect();
    // Checked again because PrepareReconnect has just changed both values; a connection is opened
    // only from this state.
    if (connectContext_ == WNetConnectContext::Reconnect &&
        actualStatus_ == WNetConnectStatus::Disconnected) {
        ++tryReconnectCount_;
        ConnectInternalAsync();
    }
}

}  // namespace QV::WNet
