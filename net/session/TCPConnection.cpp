/*
 * Races one TCP channel per distinct server address and forwards sends, reads and status to the
 * channel that serves as master. A lookup's outcome reaches the network thread through a
 * mutex-guarded record shared with the resolver's completion, and Update turns the addresses found
 * there into channels. Channels only note their verdicts in two pointer lists; Update works these
 * off outside the channels' own calls, drops the failures and keeps the first noted success.
 * Messages sent before that wait on the current master and move along whenever the master changes.
 * Update has to be called regularly, since it also drives the channels and the time-out of an
 * asynchronous lookup.
 */
#include "net/session/TCPConnection.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <utility>

#include "net/client/NetReporter.h"
#include "net/client/TCPChannelService.h"
#include "net/session/HostResolver.h"
#include "net/wire/WNetErrors.h"
#include "net/wire/WNetTime.h"

namespace QV::WNet::TCPService {

namespace {

constexpr char kEmptyListText[] = "DNS parse domainName error : address list is empty.";
constexpr char kLookupErrorPrefix[] = "DNS parse domainName error : ";
constexpr char kAsyncSocketErrorPrefix[] = "DNS async parse domainName error : ";
// Two blanks after "DNS": the text the log service already knows this failure by.
constexpr char kAsyncOtherErrorPrefix[] = "DNS  async parse domainName error : ";
// Goes to NetReporter only. The event the application reads after a time-out carries
// kEmptyListText, because a time-out leaves the address list empty.
constexpr char kTimeoutText[] = "DNS parse domainName timeout";

// WNetTime counts in seconds: a start of 12.50 read at 12.75 gives 250.0 milliseconds.
double MillisecondsSince(double startSeconds) {
    return (WNetTime::Now() - startSeconds) * 1000.0;
}

// A name-resolution failure: a new message, reported before anyone else can take it.
std::unique_ptr<Impl::WNetIncomingMessage> MakeDnsErrorMessage(const std::string& text, double resolveTimeMs,
                                                               const std::string& domain) {
    auto message = std::make_unique<Impl::WNetIncomingMessage>(WNetIncomingMessageType::ErrorMessage);
    message->SetErrorCode(WNetErrorCode::kDnsFailed);
    message->SetErrorMsg(text);
    message->SetDomain(domain);
    // The cast drops the fraction, so 12.9 ms is stored as 12, and the -1.0 that ConnectAsync
    // passes stays -1.
    message->SetResolveTime(static_cast<std::int64_t>(resolveTimeMs));
    message->SetServerAddress("");
    NetReporter::ReportNetworkError(*message, 0);
    return message;
}

}  // namespace

struct TCPConnection::DnsResolution {
    // Set while an asynchronous lookup may still be answered; whoever clears it (the completion, the
    // time-out or Close) is the only one to act on the lookup.
    std::atomic<bool> resolvingDns{false};

    std::mutex mutex;
    std::string domainName;                                      // guarded by mutex
    double startDnsResolveTime = 0.0;                            // guarded by mutex; WNetTime seconds
    double connectTimeout = 0.0;                                 // guarded by mutex; seconds
    std::optional<std::vector<IPAddress>> targetAddressList;     // guarded by mutex: for the next Update
    double resolveDnsTime = 0.0;                                 // guarded by mutex; ms, with the list
    std::unique_ptr<Impl::WNetIncomingMessage> dnsErrorMessage;  // guarded by mutex: not yet read

    void Begin(const std::string& domain, double timeoutSeconds) {
        std::lock_guard lock(mutex);
        domainName = domain;
        startDnsResolveTime = WNetTime::Now();
        connectTimeout = timeoutSeconds;
        // Set once the fields above belong to this lookup, so that whoever claims the flag finds
        // the matching name, start time and limit.
        resolvingDns.store(true);
    }

    // Replaces a failure not yet read.
    void CreateDNSErrorMessage(const std::string& text, double resolveTimeMs) {
        // The name is copied under a short lock, and the message is built and reported without it,
        // so the other thread never waits for the reporter.
        std::string domain;
        {
            std::lock_guard lock(mutex);
            domain = domainName;
        }
        std::unique_ptr<Impl::WNetIncomingMessage> message = MakeDnsErrorMessage(text, resolveTimeMs, domain);
        std::lock_guard lock(mutex);
        dnsErrorMessage = std::move(message);
    }

    // On the resolver's thread with its answer, or on the network thread with none once the time-out passed.
    void OnHostEntryResolved(const HostLookupResult* result) {
        // Reading and clearing are one atomic step: if the answer and the time-out meet, one of
        // them sees true and goes on, and the other returns here.
        if (!resolvingDns.exchange(false)) {
            return;  // a late answer, or the time-out after an answer
        }
        std::string domain;
        double start = 0.0;
        double timeout = 0.0;
        {
            // The lock ends with this block because CreateDNSErrorMessage below takes the same
            // mutex, which is not recursive; calling it with the lock held would deadlock.
            std::lock_guard lock(mutex);
            domain = domainName;
            start = startDnsResolveTime;
            timeout = connectTimeout;
        }
        const double resolveTimeMs = MillisecondsSince(start);
        std::vector<IPAddress> addresses;
        // A time-out does not return here: it reports the limit (5 seconds become 5000), then
        // falls through with no addresses, and the empty-list branch makes the event with the time
        // that really passed.
        if (result == nullptr) {
            NetReporter::ReportDnsError(domain, kTimeoutText, static_cast<std::int64_t>(timeout * 1000.0));
        } else if (result->failure == HostLookupResult::Failure::SocketError) {
            CreateDNSErrorMessage(kAsyncSocketErrorPrefix + result->errorText, resolveTimeMs);
            return;
        } else if (result->failure == HostLookupResult::Failure::Other) {
            CreateDNSErrorMessage(kAsyncOtherErrorPrefix + result->errorText, resolveTimeMs);
            return;
        } else {
            addresses = result->addresses;
        }
        if (addresses.empty()) {
            CreateDNSErrorMessage(kEmptyListText, resolveTimeMs);
            return;
        }
        // Time and list are stored under one lock, so TakeTargets gets a pair that belongs
        // together.
        std::lock_guard lock(mutex);
        resolveDnsTime = resolveTimeMs;
        targetAddressList = std::move(addresses);
    }

    // True only while a lookup is pending and strictly past its limit: started at 100.0 with a
    // limit of 5, it is still in time at 105.0 and late at 105.1. It does not claim the lookup;
    // OnHostEntryResolved does that.
    bool TimedOut() {
        if (!resolvingDns.load()) {
            return false;
        }
        std::lock_guard lock(mutex);
        return WNetTime::Now() - startDnsResolveTime > connectTimeout;
    }

    // Gives out an answer once. When there is none, the output argument is left as it was.
    std::optional<std::vector<IPAddress>> TakeTargets(double* resolveTimeMs) {
        std::lock_guard lock(mutex);
        if (!targetAddressList) {
            return std::nullopt;
        }
        *resolveTimeMs = resolveDnsTime;
        // The exchange also disengages the optional. A plain move would leave it holding a
        // moved-from vector, and the next Update would take that for another answer.
        return std::exchange(targetAddressList, std::nullopt);
    }

    // Moving out leaves a null pointer behind, so a failure is delivered once and later calls
    // return null.
    std::unique_ptr<Impl::WNetIncomingMessage> TakeError() {
        std::lock_guard lock(mutex);
        return std::move(dnsErrorMessage);
    }

    // Answers that come after this do nothing.
    void Cancel() {
        // A failure already recorded is left in place, so it can still be read after Close.
        resolvingDns.store(false);
        std::lock_guard lock(mutex);
        targetAddressList.reset();
    }
};

void TCPConnection::InstallAsDefaultFactory() {
    TCPChannelService::SetDefaultConnectionFactory([](const WNetConnectConfiguration& configuration) {
        return std::make_shared<TCPConnection>(configuration);
    });
}

// The argument is moved into configuration_, so the pools take their capacity from the member.
// This relies on configuration_ being declared before them, since members are initialised in
// declaration order.
TCPConnection::TCPConnection(WNetConnectConfiguration configuration, std::shared_ptr<IHostResolver> resolver)
    : configuration_(std::move(configuration)),
      resolver_(resolver ? std::move(resolver) : SystemHostResolver()),
      dns_(std::make_shared<DnsResolution>()),
      incomingMessagesPool_(configuration_.MessagePoolCapacity()),
      outgoingMessagePool_(configuration_.MessagePoolCapacity()) {}

TCPConnection::~TCPConnection() {
    // Done while all members still exist, because the channels hold a reference to this object and
    // may call back into it from their Close.
    Close();
}

WNetConnectStatus TCPConnection::ConnectStatus() const {
    // While several channels are still racing this is the status of the current master alone;
    // another channel may be further along.
    return masterChannel_ ? masterChannel_->ConnectStatus() : WNetConnectStatus::InvalidConnect;
}

std::optional<IPEndPoint> TCPConnection::IpEndPoint() const {
    if (!masterChannel_) {
        return std::nullopt;
    }
    return masterChannel_->RemoteEndPoint();
}

std::int64_t TCPConnection::ServerTimestamp() const {
    return masterChannel_ ? masterChannel_->ServerTimestamp() : 0;
}

void TCPConnection::ForceProbeNetwork() {
    if (masterChannel_) {
        masterChannel_->ForceProbeNetwork();
    }
}

void TCPConnection::Reconnect() {
    if (masterChannel_) {
        masterChannel_->Reconnect();
    }
}

// Runs an asynchronous lookup and waits for it on this thread. Unlike ConnectAsync it leaves the
// resolvingDns flag alone, so Update's timer plays no part, and on success it opens the channels
// directly; only failures pass through dns_.
void TCPConnection::Connect(const std::string& domainName, int port) {
    domainName_ = domainName;
    port_ = port;
    {
        std::lock_guard lock(dns_->mutex);
        dns_->domainName = domainName;  // for the failure events
    }
    const double start = WNetTime::Now();

    // The answer is shared with the completion, which may come after the wait has given up.
    struct Answer {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<HostLookupResult> result;  // guarded by mutex
    };
    auto answer = std::make_shared<Answer>();
    try {
        resolver_->ResolveAsync(domainName, [answer](HostLookupResult result) {
            {
                std::lock_guard lock(answer->mutex);
                answer->result = std::move(result);
            }
            answer->arrived.notify_all();
        });
    } catch (const std::exception& e) {
        dns_->CreateDNSErrorMessage(kLookupErrorPrefix + std::string(e.what()), MillisecondsSince(start));
        return;
    }

    std::optional<HostLookupResult> result;
    {
        std::unique_lock lock(answer->mutex);
        // The predicate covers an answer that came before the wait began, which returns at once,
        // as well as wake-ups without an answer. Whether the wait gave up is seen from the empty
        // result below.
        answer->arrived.wait_for(lock, std::chrono::duration<double>(configuration_.ConnectTimeout()),
                                 [&] { return answer->result.has_value(); });
        result = std::move(answer->result);
    }
    std::vector<IPAddress> addresses;
    if (!result) {
        NetReporter::ReportDnsError(domainName, kTimeoutText,
                                    static_cast<std::int64_t>(configuration_.ConnectTimeout() * 1000.0));
    } else if (result->failure != HostLookupResult::Failure::None) {
        dns_->CreateDNSErrorMessage(kLookupErrorPrefix + result->errorText, MillisecondsSince(start));
        return;
    } else {
        addresses = std::move(result->addresses);
    }
    // Two cases arrive here with an empty list: a lookup that succeeded without addresses, and one
    // that timed out.
    if (addresses.empty()) {
        dns_->CreateDNSErrorMessage(kEmptyListText, MillisecondsSince(start));
        return;
    }
    // Set before any channel is made, since channels may ask for ResolveDnsTime from their
    // constructor or Connect.
    resolveDnsTime_ = MillisecondsSince(start);
    ConnectAddresses(addresses, port);
}

void TCPConnection::ConnectAsync(const std::string& domainName, int port) {
    domainName_ = domainName;
    port_ = port;
    // Must come before ResolveAsync: an answer that arrives before that call returns would
    // otherwise find the flag down and be dropped as late.
    dns_->Begin(domainName, configuration_.ConnectTimeout());
    try {
        // The completion holds the shared state, never the connection: it may outlive both.
        resolver_->ResolveAsync(domainName,
                                [dns = dns_](HostLookupResult result) { dns->OnHostEntryResolved(&result); });
    } catch (const std::exception& e) {
        // Claimed here, so that the time-out does not report the same lookup again.
        if (dns_->resolvingDns.exchange(false)) {
            dns_->CreateDNSErrorMessage(kAsyncSocketErrorPrefix + std::string(e.what()), -1.0);
        }
    }
}

void TCPConnection::Connect(const IPAddress& ipAddress, int port) {
    port_ = port;
    ConnectInternal(ipAddress, port);
}

void TCPConnection::ConnectAddresses(const std::vector<IPAddress>& addresses, int port) {
    for (const IPAddress& address : addresses) {
        ConnectInternal(address, port);
    }
}

// Opens a channel unless one to the same address is already waiting. Only the address is compared,
// not the port: the list A, B, A gives two channels, and A becomes master if there was none.
void TCPConnection::ConnectInternal(const IPAddress& ipAddress, int port) {
    const bool known =
        std::any_of(waitingConnectChannels_.begin(), waitingConnectChannels_.end(),
                    [&](const WaitingChannel& waiting) { return waiting.address == ipAddress; });
    if (known) {
        return;
    }
    // The constructor throws for an address that is neither IPv4 nor IPv6. Nothing has been listed
    // by then, so the waiting list and the master stay as they were.
    auto channel = std::make_shared<TCPChannel>(*this, IPEndPoint{ipAddress, port});
    waitingConnectChannels_.push_back({ipAddress, channel});
    if (!masterChannel_) {
        std::lock_guard lock(masterMutex_);
        masterChannel_ = channel;
    }
    // Master first, so that the channel's first events already name its address.
    channel->Connect(ipAddress, port);
}

// The order matters. Failures noted since the last pass are removed before the channels run again,
// and a success noted by a waiting channel is acted on in the same pass. The step for an
// established master comes before that choice, so a new winner, already updated as a waiting
// channel, is not updated twice in one pass.
void TCPConnection::Update() {
    FailedConnectedChannelUpdate();
    ConnectedChannelUpdate();
    WaitingConnectChannelUpdate();
    VerifyConnectedChannelUpdate();
    UpdateDnsTimer();
}

// Compares the pointer without following it, so it may name a channel that has been released.
std::vector<TCPConnection::WaitingChannel>::iterator TCPConnection::FindWaiting(const TCPChannel* channel) {
    return std::find_if(
        waitingConnectChannels_.begin(), waitingConnectChannels_.end(),
        [channel](const WaitingChannel& waiting) { return waiting.channel.get() == channel; });
}

// Removes failed channels while others are still in the race. With A, B and C waiting, A as master
// and all three failed, A goes and B becomes master, then B goes and C becomes master, and C stays
// as the last one. The waiting messages move along at each change.
void TCPConnection::FailedConnectedChannelUpdate() {
    // Taken every pass, so that notes of an established master do not pile up.
    const std::vector<TCPChannel*> failed = std::exchange(failedConnectedChannels_, {});
    if (waitingConnectChannels_.empty()) {
        return;
    }
    for (TCPChannel* identity : failed) {
        auto it = FindWaiting(identity);
        // The last waiting channel stays, so that its failure shows through the master.
        if (it == waitingConnectChannels_.end() || waitingConnectChannels_.size() <= 1) {
            continue;
        }
        // Taken out before the erase, so that the channel lives on for the hand-over and its
        // Close.
        std::shared_ptr<TCPChannel> removed = std::move(it->channel);
        waitingConnectChannels_.erase(it);
        if (removed == masterChannel_) {
            ChangeMaster(waitingConnectChannels_.front().channel);
        }
        // Closed only after ChangeMaster, which has to take the waiting messages from it first.
        removed->Close();
    }
}

// During a first connect the master is itself in the waiting list and gets its Update there. This
// step takes over once the list has been emptied by the choice of a winner.
void TCPConnection::ConnectedChannelUpdate() {
    if (waitingConnectChannels_.empty() && masterChannel_) {
        masterChannel_->Update();
    }
}

void TCPConnection::WaitingConnectChannelUpdate() {
    double resolveTimeMs = 0.0;
    if (std::optional<std::vector<IPAddress>> targets = dns_->TakeTargets(&resolveTimeMs)) {
        resolveDnsTime_ = resolveTimeMs;
        // The list grows here, before the loop, so new channels get their first Update in this
        // same pass.
        ConnectAddresses(*targets, port_);
    }
    // A channel's Update only notes its verdict (ChannelConnectVerify...), so the list stays as it is.
    for (const WaitingChannel& waiting : waitingConnectChannels_) {
        waiting.channel->Update();
    }
}

// Ends the race. Successes are noted in the order the channels were updated, so if A and B both
// complete in one pass and A was made first, A wins and B is closed although its handshake also
// arrived.
void TCPConnection::VerifyConnectedChannelUpdate() {
    if (verifyConnectedChannels_.empty()) {
        return;
    }
    std::shared_ptr<TCPChannel> chosen;
    for (TCPChannel* identity : verifyConnectedChannels_) {
        auto it = FindWaiting(identity);
        if (it != waitingConnectChannels_.end()) {
            chosen = it->channel;
            break;
        }
    }
    verifyConnectedChannels_.clear();
    if (!chosen) {
        return;  // a channel that was removed meanwhile
    }
    // Has to come before the closing loop: what the application sent during the race waits on the
    // old master, which is closed there with the other losers.
    if (chosen != masterChannel_) {
        ChangeMaster(chosen);
    }
    // Emptying the member makes later passes go through ConnectedChannelUpdate, while the local
    // copy keeps the losers alive until they are closed.
    const std::vector<WaitingChannel> waiting = std::exchange(waitingConnectChannels_, {});
    failedConnectedChannels_.clear();
    for (const WaitingChannel& other : waiting) {
        if (other.channel != masterChannel_) {
            other.channel->Close();
        }
    }
}

// Only the swap is done under the lock, so a reader on the other thread does not wait for the
// hand-over; from the swap on, ReadMessage reads from the new master. The messages are sent in the
// order they were taken, which keeps the application's order. The old master is not closed here;
// that is left to the callers.
void TCPConnection::ChangeMaster(const std::shared_ptr<TCPChannel>& newMaster) {
    std::shared_ptr<TCPChannel> old;
    {
        std::lock_guard lock(masterMutex_);
        old = std::exchange(masterChannel_, newMaster);
    }
    if (old) {
        for (std::unique_ptr<Impl::WNetOutgoingMessage>& message : old->TakeWaitingSendMessages()) {
            newMaster->Send(std::move(message));
        }
    }
}

void TCPConnection::UpdateDnsTimer() {
    if (dns_->TimedOut()) {
        // An answer may still arrive between the check and this call; the flag is then already
        // cleared and the call does nothing.
        dns_->OnHostEntryResolved(nullptr);
    }
}

// The lookup is cancelled first and the master is taken out under the lock, so a concurrent
// ReadMessage finds either the master or none. A second call finds everything empty, which the
// destructor relies on when the application has closed already.
void TCPConnection::Close() {
    dns_->Cancel();
    std::shared_ptr<TCPChannel> master;
    {
        std::lock_guard lock(masterMutex_);
        master = std::move(masterChannel_);
    }
    if (master) {
        master->Close();
    }
    const std::vector<WaitingChannel> waiting = std::exchange(waitingConnectChannels_, {});
    for (const WaitingChannel& other : waiting) {
        // During the race the master is in the waiting list too; the check keeps it from being
        // closed twice.
        if (other.channel != master) {
            other.channel->Close();
        }
    }
    failedConnectedChannels_.clear();
    verifyConnectedChannels_.clear();
    // The channels are released here, on this thread, after their Close.
}

std::unique_ptr<IWNetOutgoingMessage> TCPConnection::CreateMessage() {
    return CreateOutgoingMessage(WNetOutgoingMessageType::UserData);
}

WNetSendResult TCPConnection::Send(std::unique_ptr<IWNetOutgoingMessage> message) {
    if (!masterChannel_) {
        // The message is used up even when sending fails. The cast comes before the release, so a
        // message of another type, for which it gives null, stays with the unique_ptr and is
        // destroyed on return.
        if (auto* own = dynamic_cast<Impl::WNetOutgoingMessage*>(message.get())) {
            message.release();
            Recycle(std::unique_ptr<Impl::WNetOutgoingMessage>(own));
        }
        return WNetSendResult::FailedNotConnected;
    }
    return masterChannel_->Send(std::move(message));
}

WNetSendResult TCPConnection::Send(std::uint8_t group, std::uint8_t cmd, std::span<const std::uint8_t> data) {
    if (!masterChannel_) {
        return WNetSendResult::FailedNotConnected;
    }
    return masterChannel_->Send(group, cmd, data);
}

std::unique_ptr<IWNetIncomingMessage> TCPConnection::ReadMessage() {
    // Read apart from the master, because after a failed lookup there may be no master to carry
    // the event.
    if (std::unique_ptr<Impl::WNetIncomingMessage> failure = dns_->TakeError()) {
        return failure;
    }
    std::lock_guard lock(masterMutex_);
    return masterChannel_ ? masterChannel_->ReadMessage() : nullptr;
}

void TCPConnection::RecycleMessage(std::unique_ptr<IWNetIncomingMessage> message) {
    // Ownership is released only once the cast has succeeded; a null or foreign message stays with
    // the argument, which destroys it if there is one.
    if (auto* own = dynamic_cast<Impl::WNetIncomingMessage*>(message.get())) {
        message.release();
        Recycle(std::unique_ptr<Impl::WNetIncomingMessage>(own));
    }
}

std::unique_ptr<Impl::WNetOutgoingMessage> TCPConnection::CreateOutgoingMessage(
    WNetOutgoingMessageType kind) {
    std::unique_ptr<Impl::WNetOutgoingMessage> message;
    if (!outgoingMessagePool_.TryDequeue(message) || !message) {
        message = std::make_unique<Impl::WNetOutgoingMessage>();
    }
    // Applied to new and pooled messages alike, so callers get the same starting state from both.
    message->Reset();
    message->SetMessageType(kind);
    return message;
}

std::unique_ptr<Impl::WNetIncomingMessage> TCPConnection::CreateIncomingMessage(
    WNetIncomingMessageType kind, std::vector<std::uint8_t> data) {
    std::unique_ptr<Impl::WNetIncomingMessage> message;
    if (!incomingMessagesPool_.TryDequeue(message) || !message) {
        message = std::make_unique<Impl::WNetIncomingMessage>(kind);
    }
    // There is no Reset here: a pooled message was reset when it was returned, so other fields
    // rely on ReturnToPool. The kind has to be set again because the message may have served as
    // another one.
    message->SetMessageType(kind);
    message->SetBuffer(std::move(data));
    return message;
}

std::unique_ptr<Impl::WNetIncomingMessage> TCPConnection::CreateLoggingMessage(WNetIncomingMessageType kind,
                                                                               std::string text) {
    std::unique_ptr<Impl::WNetIncomingMessage> message = CreateIncomingMessage(kind, {});
    message->SetErrorMsg(std::move(text));
    // The address is the master's whichever channel asks for the event: with A as master, an event
    // made for B also names A. The domain name stands in while there is no master, which includes
    // the time Close is closing the channels.
    message->SetServerAddress(masterChannel_ ? masterChannel_->RemoteEndPoint().address.ToString()
                                             : domainName_);
    message->SetPort(port_);
    return message;
}

template <typename Message>
void TCPConnection::ReturnToPool(WNetSafeQueue<std::unique_ptr<Message>>& pool,
                                 std::unique_ptr<Message> message) {
    if (!message) {
        return;
    }
    // Reset before the lock is taken, which keeps the locked part down to the count and the add.
    // With a capacity of 2 and one message in the pool, two threads recycling at once end with one
    // message stored and the other destroyed.
    message->Reset();
    std::lock_guard lock(poolMutex_);
    if (pool.Count() < configuration_.MessagePoolCapacity()) {
        pool.Enqueue(std::move(message));
    }
    // Otherwise the message is destroyed here: nobody holds it any more.
}

void TCPConnection::Recycle(std::unique_ptr<Impl::WNetOutgoingMessage> message) {
    ReturnToPool(outgoingMessagePool_, std::move(message));
}

void TCPConnection::Recycle(std::unique_ptr<Impl::WNetIncomingMessage> message) {
    ReturnToPool(incomingMessagesPool_, std::move(message));
}

void TCPConnection::ChannelConnectVerifySuccess(TCPChannel& channel) {
    // Only noted, since the channel is in the middle of its own work; VerifyConnectedChannelUpdate
    // acts on it.
    verifyConnectedChannels_.push_back(&channel);
}

void TCPConnection::ChannelConnectVerifyFailed(TCPChannel& channel) {
    // Taken at the start of the next Update, where it counts only if the channel is still waiting
    // and is not the last one.
    failedConnectedChannels_.push_back(&channel);
}

}  // namespace QV::WNet::TCPService
