/*
 * Runs one TCP connection as a chain of completions on the I/O thread: connect, then one read
 * after another, with frames cut out of the ring between reads. What happens goes into an event
 * queue that the channel polls, so a completion never calls the channel. Open works directly on
 * the caller's thread and comes first; StartConnect, StartSend and Close only post work. Each
 * completion checks the closed flag before anything else, which is how Close ends the chains.
 */
#include "net/session/detail/TCPChannelSocket.h"

#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>

#include "net/wire/WNetErrors.h"

namespace QV::WNet::detail {

namespace asio = boost::asio;

namespace {

WNetSocketError SocketErrorOf(const boost::system::error_code& error) {
    // Only these two categories carry errno numbers. Asio's own errors, such as eof, have a
    // category with its own numbering and would be misread as errno, so they become kUnknown.
    if (error.category() == boost::system::system_category() ||
        error.category() == boost::system::generic_category()) {
        return SocketErrorFromErrno(error.value());
    }
    return {WNetSocketErrorNumber::kUnknown, SocketErrorName(WNetSocketErrorNumber::kUnknown)};
}

}  // namespace

TCPChannelSocket::TCPChannelSocket(asio::io_context& context, int receiveBufferCapacity, int maxBodyLength)
    : socket_(context), receiveRing_(receiveBufferCapacity) {
    cutter_.SetMaxBodyLength(maxBodyLength);
}

TCPChannelSocket::~TCPChannelSocket() = default;

bool TCPChannelSocket::Open(const asio::ip::tcp::endpoint& endPoint, int* socketError, std::string* name,
                            std::string* text) {
    boost::system::error_code error;
    socket_.open(endPoint.protocol(), error);
    if (!error) socket_.set_option(asio::ip::tcp::no_delay(true), error);
    if (!error) return true;
    const WNetSocketError known = SocketErrorOf(error);
    *socketError = known.number;
    *name = std::string(known.name);
    *text = error.message();
    // When set_option is what failed, the socket is already open and has to be closed here.
    boost::system::error_code ignored;
    socket_.close(ignored);
    return false;
}

void TCPChannelSocket::StartConnect(const asio::ip::tcp::endpoint& endPoint) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), endPoint] {
        // async_connect opens a socket that is not open, so without this check a connect that runs
        // after Close would bring the socket back.
        if (self->IsClosed()) return;
        self->socket_.async_connect(
            endPoint, [self](const boost::system::error_code& error) { self->OnConnect(error); });
    });
}

void TCPChannelSocket::OnConnect(const boost::system::error_code& error) {
    if (IsClosed()) return;
    if (error) {
        const WNetSocketError known = SocketErrorOf(error);
        SocketEvent event;
        event.kind = SocketEvent::Kind::ConnectFailed;
        event.socketError = known.number;
        event.socketErrorName = std::string(known.name);
        Post(std::move(event));
        return;
    }
    // Queued before the first read starts, so it comes ahead of any Body event.
    Post(SocketEvent{});  // Connected
    StartReceive();
}

void TCPChannelSocket::StartReceive() {
    const int freeSpace = receiveRing_.PrepareSpace();
    if (freeSpace <= 0) {
        PostReceiveFailed(WNetErrorCode::kReceiveBufferFull, "Receive buffer not enough. Is full ?");
        return;
    }
    // Taken only after PrepareSpace, which may have moved the ring to a larger buffer. The pointer
    // holds for the whole read, because PrepareSpace runs again only after this read has
    // completed.
    std::uint8_t* start = receiveRing_.WriteStart();
    socket_.async_read_some(
        asio::buffer(start, static_cast<std::size_t>(freeSpace)),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t bytes) {
            self->OnReceive(error, bytes);
        });
}

void TCPChannelSocket::OnReceive(const boost::system::error_code& error, std::size_t bytes) {
    if (IsClosed()) return;
    // Asio reports the peer's orderly close as eof. No new read is started, so receiving ends with
    // this event.
    if (error == asio::error::eof || (!error && bytes == 0)) {
        SocketEvent event;
        event.kind = SocketEvent::Kind::ZeroByte;
        Post(std::move(event));
        return;
    }
    if (error) {
        PostSocketError(error, "Socket receive complete, Error!");
        return;
    }
    receiveRing_.MoveWritePosition(static_cast<int>(bytes));
    if (!ProcessReceiveBuffer()) {
        PostReceiveFailed(WNetErrorCode::kFramingFailed, "Process receive buffer error.");
        return;
    }
    StartReceive();
}

bool TCPChannelSocket::ProcessReceiveBuffer() {
    // The callback runs inside CutFrames, so a plain this is enough; no completion outlives the
    // call.
    return receiveRing_.CutFrames(cutter_, [this](std::vector<std::uint8_t> body) {
        SocketEvent event;
        event.kind = SocketEvent::Kind::Body;
        event.body = std::move(body);
        Post(std::move(event));
    });
}

void TCPChannelSocket::StartSend(std::vector<std::uint8_t> batch) {
    // Raised on the caller's thread before the post, so Sending() is true by the time this
    // returns. It is lowered only after the last byte is written: after a close or a failed send
    // it stays true.
    sending_.store(true, std::memory_order_release);
    asio::post(socket_.get_executor(), [self = shared_from_this(), batch = std::move(batch)]() mutable {
        if (self->IsClosed()) return;
        self->sendBuffer_ = std::move(batch);
        self->sendPosition_ = 0;
        self->SendRest();
    });
}

void TCPChannelSocket::SendRest() {
    const std::size_t remaining = sendBuffer_.size() - sendPosition_;
    socket_.async_write_some(asio::buffer(sendBuffer_.data() + sendPosition_, remaining),
                             [self = shared_from_this()](const boost::system::error_code& error,
                                                         std::size_t bytes) { self->OnSend(error, bytes); });
}

void TCPChannelSocket::OnSend(const boost::system::error_code& error, std::size_t bytes) {
    if (IsClosed()) return;
    if (error == asio::error::eof || (!error && bytes == 0)) {
        SocketEvent event;
        event.kind = SocketEvent::Kind::ZeroByte;
        event.onSend = true;
        Post(std::move(event));
        return;
    }
    if (error) {
        PostSocketError(error, "Socket send complete, Error !");
        return;
    }
    // One write may take only part of the batch: if 600 of 1000 bytes went out, the position
    // becomes 600 and SendRest offers the remaining 400.
    sendPosition_ += bytes;
    if (sendPosition_ < sendBuffer_.size()) {
        SendRest();
        return;
    }
    sendBuffer_.clear();
    sendPosition_ = 0;
    sending_.store(false, std::memory_order_release);
}

void TCPChannelSocket::PostSocketError(const boost::system::error_code& error, const char* text) {
    const WNetSocketError known = SocketErrorOf(error);
    SocketEvent event;
    event.kind = SocketEvent::Kind::SocketError;
    event.socketError = known.number;
    event.socketErrorName = std::string(known.name);
    event.text = text;
    Post(std::move(event));
}

void TCPChannelSocket::PostReceiveFailed(int code, const char* text) {
    SocketEvent event;
    event.kind = SocketEvent::Kind::ReceiveFailed;
    event.code = code;
    event.text = text;
    Post(std::move(event));
}

void TCPChannelSocket::Close() {
    // The first call alone gets past the exchange. The flag counts at once, so completions that
    // are already waiting post nothing more, even before the posted close has run.
    if (closed_.exchange(true, std::memory_order_acq_rel)) return;
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        self->socket_.close(ignored);
    });
}

}  // namespace QV::WNet::detail
