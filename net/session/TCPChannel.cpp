/*
 * Runs a session over one TCP socket at a time, with the socket's work done on an I/O thread and
 * its results collected as events. Each Update drains those events, frames and sends queued
 * messages, decodes received bodies and then runs the heartbeat and the timers, so session state
 * changes in the pass and not in socket callbacks. A failed socket either ends the session or
 * starts the session core's silent reconnect, which opens a new socket to the same endpoint.
 * Results for the application go into one queue that ReadMessage empties.
 */
#include "net/session/TCPChannel.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "frame/util/JsonValue.h"
#include "net/client/NetReporter.h"
#include "net/client/WNetClient.h"
#include "net/session/detail/NetIoThread.h"
#include "net/session/detail/TCPChannelSocket.h"
#include "net/wire/WNetErrors.h"
#include "net/wire/WNetException.h"
#include "net/wire/WNetTime.h"

// The socket, its events and the TCP side of the data path; the session core is SessionChannel.

namespace QV::WNet::TCPService {

using SocketEvent = detail::SocketEvent;

namespace {

// Socket errors after which the session is worth continuing on a new socket.
bool StartsSilentReconnect(int socketError) {
    // An error not listed here starts no countdown from HandleSocketError, which then just logs or
    // reports it.
    switch (socketError) {
        case WNetSocketErrorNumber::kNetworkDown:
        case WNetSocketErrorNumber::kNetworkUnreachable:
        case WNetSocketErrorNumber::kNetworkReset:
        case WNetSocketErrorNumber::kConnectionAborted:
        case WNetSocketErrorNumber::kConnectionReset:
        case WNetSocketErrorNumber::kShutdown:
        case WNetSocketErrorNumber::kTimedOut:
            return true;
        default:
            return false;
    }
}

// Converts through the address's text form. The port has to lie within 0 to 65535, as the cast
// keeps the low 16 bits: 65616 would become 80.
boost::asio::ip::tcp::endpoint ToAsio(const IPEndPoint& endPoint) {
    return {boost::asio::ip::make_address(endPoint.address.ToString()),
            static_cast<unsigned short>(endPoint.port)};
}

}  // namespace

// Opens no connection; it checks the address family and obtains the shared I/O thread. The check
// comes first, so an unusable endpoint throws before the thread is acquired.
TCPChannel::TCPChannel(ITCPChannelOwner& ownerConnection, const IPEndPoint& endPoint)
    : SessionChannel(ownerConnection), ownerConnection_(ownerConnection), remoteEndPoint_(endPoint) {
    const AddressFamily family = endPoint.address.Family();
    if (family != AddressFamily::InterNetwork && family != AddressFamily::InterNetworkV6) {
        throw WNetException("Invalid address family : " + std::to_string(static_cast<int>(family)));
    }
    ioThread_ = detail::NetIoThread::Acquire();
}

TCPChannel::~TCPChannel() {
    // The socket is held by a shared pointer, so letting go of it need not end the connection.
    // Close does that explicitly.
    if (socket_) socket_->Close();
}

// Hands one queued event to the caller, who then owns it. Null means that nothing is waiting.
std::unique_ptr<IWNetIncomingMessage> TCPChannel::ReadMessage() {
    IncomingPtr message;
    if (!releasedIncomingMessage_.TryDequeue(message)) return nullptr;
    return message;
}

// The arguments are ignored: the channel connects to the endpoint given to its constructor.
void TCPChannel::Connect(const IPAddress& /*ipAddress*/, int /*port*/) {
    ConnectInternalAsync();
}

// Passes ownership of the messages still waiting for a connection to the caller, in their order,
// and leaves the queue empty.
std::vector<TCPChannel::OutgoingPtr> TCPChannel::TakeWaitingSendMessages() {
    std::vector<OutgoingPtr> taken;
    taken.reserve(waitingSendMessagesQueue_.size());
    for (OutgoingPtr& message : waitingSendMessagesQueue_) taken.push_back(std::move(message));
    waitingSendMessagesQueue_.clear();
    return taken;
}

// ---- statuses and events ----

void TCPChannel::LogConnectStatusChange(WNetConnectStatus status, int code, bool serverRefuse) {
    IncomingPtr message =
        ownerConnection_.CreateLoggingMessage(WNetIncomingMessageType::StatusChange, "ConnectStatusChange");
    message->SetConnectStatus(status);
    message->SetErrorCode(code);
    message->SetServerRefuse(serverRefuse);
    if (status == WNetConnectStatus::Connected) {
        // Until here connectTime_ holds the moment the attempt began; from here on it holds the
        // duration in milliseconds. A start at 10.0 and a connection at 10.25 give 250.
        connectTime_ = (WNetTime::Now() - connectTime_) * 1000.0;
        NetReporter::ReportConnectSuccess(ownerConnection_.DomainName(), remoteEndPoint_.address.ToString(),
                                          remoteEndPoint_.port,
                                          static_cast<int>(ownerConnection_.ResolveDnsTime()),
                                          static_cast<int>(connectTime_), tryReconnectCount_);
    }
    QueueForApplication(std::move(message));
}

TCPChannel::IncomingPtr TCPChannel::CreateErrorEvent(const std::string& text) {
    IncomingPtr message = ownerConnection_.CreateLoggingMessage(WNetIncomingMessageType::ErrorMessage, text);
    message->SetServerAddress(remoteEndPoint_.address.ToString());
    message->SetPort(remoteEndPoint_.port);
    return message;
}

// Filled here and emptied by ReadMessage, so events reach the application in the order they were
// queued.
void TCPChannel::QueueForApplication(IncomingPtr message) {
    releasedIncomingMessage_.Enqueue(std::move(message));
}

// ---- socket ----

void TCPChannel::ConnectInternalAsync() {
    if (socket_) return;  // an attempt is under way on this socket
    const WNetConnectConfiguration& config = Config();
    // A configured capacity of 0 or less is raised to 1, so the receive buffer cannot be empty.
    socket_ = std::make_shared<detail::TCPChannelSocket>(
        ioThread_->Context(), std::max(1, config.ReceiveBufferCapacity()), messageService_.MaxBodyLength());
    // Bytes framed for an earlier socket must not lead the new stream, where the server expects
    // the handshake reply first.
    sendStream_.clear();
    startConnectTime_ = WNetTime::Now();
    isStartConnectTimeout_ = true;

    SetActualStatus(WNetConnectStatus::Connecting);
    connectTime_ = WNetTime::Now();
    const boost::asio::ip::tcp::endpoint endPoint = ToAsio(remoteEndPoint_);
    int socketError = 0;
    std::string name;
    std::string text;
    // Open reports a failure at once through the three output values, while the outcome of
    // StartConnect arrives later as a Connected or ConnectFailed event.
    if (socket_->Open(endPoint, &socketError, &name, &text)) {
        socket_->StartConnect(endPoint);
        return;
    }
    // Released before the failure is handled, as a socket left in place would make the next
    // ConnectInternalAsync return without doing anything.
    socket_.reset();
    if (connectContext_ == WNetConnectContext::NewConnect) {
        ownerConnection_.ChannelConnectVerifyFailed(*this);
        SetActualStatus(WNetConnectStatus::Unconnected, WNetErrorCode::kFirstConnectFailed);
        LogError(WNetErrorCode::kFirstConnectFailed,
                 "Begin Connect socket error : socketError = " + name + ", " + text);
        return;
    }
    // Disconnect does nothing without a socket, so the status is set here directly.
    // UpdateSmartReconnect opens a new connection only from Disconnected.
    SetActualStatus(WNetConnectStatus::Disconnected, socketError);
    HandleSocketError(socketError, "Socket connect complete, Error!!", 0);
}

// Without a socket this does nothing, so a repeated call sets no second status. Callers choose
// connectContext_ beforehand, since that value decides whether the session may continue
// afterwards.
void TCPChannel::Disconnect(int code, bool serverRefuse) {
    if (!socket_) return;
    socket_->Close();
    socket_.reset();
    SetActualStatus(WNetConnectStatus::Disconnected, code, serverRefuse);
    sendStream_.clear();
    isStartConnectTimeout_ = false;
}

void TCPChannel::DrainSocketEvents() {
    SocketEvent event;
    // A handler may drop the socket; what its successor finds is read on.
    while (socket_ && socket_->TryTakeEvent(event)) {
        HandleSocketEvent(event);
        // Clears what the event still holds, so no text or body is carried over into the next one.
        event = SocketEvent{};
    }
}

void TCPChannel::HandleSocketEvent(SocketEvent& event) {
    switch (event.kind) {
        case SocketEvent::Kind::Connected:
            // An open TCP connection is not a usable session yet. Connected follows once the
            // server's handshake frame has been handled.
            SetActualStatus(WNetConnectStatus::VerifyConnecting);
            break;
        case SocketEvent::Kind::ConnectFailed:
            OnConnectFailed(event.socketError, event.socketErrorName);
            break;
        case SocketEvent::Kind::Body:
            // Bodies are only collected here and are decoded later in the pass, by ReceiveUpdate.
            receiveMessageQueue_.push_back(
                ownerConnection_.CreateIncomingMessage(WNetIncomingMessageType::Data, std::move(event.body)));
            break;
        case SocketEvent::Kind::SocketError:
            HandleSocketError(event.socketError, event.text, 0);
            break;
        case SocketEvent::Kind::ZeroByte:
            // Zero bytes mean that the server has closed the connection. With the option off, this
            // ends the session through OnServerClosed. With it on, the closure is handled as
            // kShutdown, one of the errors that start a silent reconnect, and the report code
            // records whether sending or receiving noticed it.
            if (!WNetClient::ActiveZeroByteReconnect()) {
                OnServerClosed();
            } else if (event.onSend) {
                HandleSocketError(WNetSocketErrorNumber::kShutdown, "Socket send with zero byte",
                                  WNetErrorCode::kZeroByteSendReport);
            } else {
                HandleSocketError(WNetSocketErrorNumber::kShutdown, "Socket receive with zero byte",
                                  WNetErrorCode::kZeroByteReceiveReport);
            }
            break;
        case SocketEvent::Kind::ReceiveFailed:
            LogError(event.code, event.text);
            break;
    }
}

// The same failure has three outcomes. A first connection is given up and reported to the owner, a
// reconnect attempt may be repeated, and in the Invalid context the session is already over, so
// nothing is left to do.
void TCPChannel::OnConnectFailed(int socketError, const std::string& socketErrorName) {
    switch (connectContext_) {
        case WNetConnectContext::NewConnect:
            ownerConnection_.ChannelConnectVerifyFailed(*this);
            Disconnect(WNetErrorCode::kFirstConnectFailed);
            LogError(WNetErrorCode::kFirstConnectFailed,
                     "Socket connect complete, Error!! SocketError = " + socketErrorName);
            break;
        case WNetConnectContext::Reconnect:
            // The socket stays until the next countdown: the connect timer follows the attempt up.
            SetActualStatus(WNetConnectStatus::Disconnected, socketError);
            HandleSocketError(socketError, "Socket connect complete, Error!!", 0);
            break;
        case WNetConnectContext::Invalid:
            break;
    }
}

// Starts a silent reconnect where the error allows one, then records the error: in the log when
// silent reconnect is disabled, otherwise as a report event. A reportCode of 0 means there is no
// code of its own, and the socket error's number and name are reported instead.
void TCPChannel::HandleSocketError(int socketError, const std::string& text, int reportCode) {
    if (StartsSilentReconnect(socketError)) StartSmartReconnectCountdown();
    if (!Config().EnableSilenceReconnect()) {
        LogError(socketError, "socketError = " + std::to_string(socketError) + ", " + text);
        return;
    }
    QVFramework::JsonDictionary fields;
    if (reportCode != 0) {
        fields.Set("error_code", QVFramework::JsonValue(reportCode));
        fields.Set("error_type", QVFramework::JsonValue(std::to_string(reportCode)));
    } else {
        fields.Set("error_code", QVFramework::JsonValue(socketError));
        fields.Set("error_type", QVFramework::JsonValue(SocketErrorName(socketError)));
    }
    fields.Set("error_msg", QVFramework::JsonValue(text));
    fields.Set("reconnect_time", QVFramework::JsonValue(tryReconnectCount_));
    NetReporter::ReportErrorEvent("gate_socket_error", fields);
}

// Queues a notice instead of disconnecting at once, so that bodies received before the closure are
// decoded first. The notice remembers its socket without keeping it alive, which lets
// ReceiveUpdate recognise one that belongs to an earlier socket.
void TCPChannel::OnServerClosed() {
    IncomingPtr message =
        ownerConnection_.CreateLoggingMessage(WNetIncomingMessageType::ErrorMessage, "Server disconnect.");
    message->SetErrorCode(WNetErrorCode::kDisconnected);
    message->SetServerAddress(remoteEndPoint_.address.ToString());
    message->SetPort(remoteEndPoint_.port);
    serverDisconnectMessageQueue_.push_back({std::move(message), socket_});
}

// ---- the pass, Close ----

void TCPChannel::Update() {
    if (visibleStatus_ == WNetConnectStatus::Unconnected) return;
    try {
        DrainSocketEvents();
        SendUpdate();
        ReceiveUpdate();
        HeartBeat();
        UpdateTimer();
        UpdateSmartReconnect();
    } catch (const std::exception& e) {
        // An exception ends this pass only. A bad handshake thrown during decoding, for example,
        // skips the heartbeat and timer steps, and they run again in the next Update.
        LogError(WNetErrorCode::kUpdateFailed, std::string("Channel update throw exception : ") + e.what());
    }
}

void TCPChannel::Close() {
    CloseSession();
    // Server-closed notices not yet handled are dropped, so no later pass can report them for a
    // closed channel.
    serverDisconnectMessageQueue_.clear();
}

// ---- send path ----

void TCPChannel::SendUpdate() {
    // One send runs at a time. While bytes are pending, messages stay unframed in their queue,
    // where PrepareReconnect can still save them, and they leave together in the next send.
    if (!sendStream_.empty() || (socket_ && socket_->Sending())) return;
    FrameQueuedMessages();
    if (sendStream_.empty()) return;  // nothing framed: no empty send
    StartSendAsync();
}

void TCPChannel::StartSendAsync() {
    if (!socket_) return;
    // Sending is allowed from the moment the TCP connection stands, because the handshake reply
    // has to go out before the session is Connected.
    if (actualStatus_ != WNetConnectStatus::VerifyConnecting &&
        actualStatus_ != WNetConnectStatus::Reconnecting && actualStatus_ != WNetConnectStatus::Connected) {
        return;
    }
    // The socket takes over the bytes and sendStream_ is left empty for the next batch, so new
    // framing cannot touch a buffer that is being sent.
    socket_->StartSend(std::exchange(sendStream_, {}));
    // A negative capacity becomes 0; cast directly, -1 would turn into an enormous size and
    // reserve would throw.
    sendStream_.reserve(static_cast<std::size_t>(std::max(0, Config().SendBufferCapacity())));
}

// ---- receive path ----

void TCPChannel::ReceiveUpdate() {
    // Received bodies go first. A false result leaves the server-closed notice queued for a later
    // pass.
    if (!DecodeReceivedBodies()) return;
    if (serverDisconnectMessageQueue_.empty()) return;
    ServerDisconnect closed = std::move(serverDisconnectMessageQueue_.front());
    serverDisconnectMessageQueue_.pop_front();
    // If that socket no longer exists, lock gives null, which differs from socket_ as well.
    // Without this check, a late notice for the old socket would cut off the connection that
    // replaced it.
    if (!socket_ || closed.socket.lock() != socket_) return;  // that socket has been dealt with already
    IncomingPtr event = std::move(closed.event);
    NetReporter::ReportNetworkError(*event, tryReconnectCount_);
    if (event->ErrorCode() == WNetErrorCode::kDisconnected) {
        // Set before Disconnect, so that the server's closure ends the session and no reconnect
        // follows.
        connectContext_ = WNetConnectContext::Invalid;
        Disconnect(WNetErrorCode::kDisconnected);
    }
    QueueForApplication(std::move(event));
}

}  // namespace QV::WNet::TCPService
