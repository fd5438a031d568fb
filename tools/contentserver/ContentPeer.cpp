/*
 * Serves files from local folders over HTTP or HTTPS on a loopback address and bends the replies
 * on request: delays, slow sending, stalls, dropped connections, wrong lengths, altered bytes. A
 * thread per listener accepts connections and gives each its own thread, which reads requests in
 * turn, looks up the matching faults, writes the reply by hand and records a log entry. One mutex
 * guards the shared knobs, log, sockets and stop flag, and one condition variable wakes whoever
 * waits on them. Stopping shuts the sockets down first, then joins the accept threads, then the
 * connection threads.
 */
#include "tools/contentserver/ContentPeer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <sys/socket.h>

#include <openssl/evp.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace contentserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr size_t kBlockBytes = 64 * 1024;
// Request bodies matter only for the control POST; a larger one makes the read in Session fail,
// which ends the connection without a reply.
constexpr size_t kControlBodyLimit = 1 << 20;

// The sizes are compared first because this form of std::equal trusts b to be as long as a. The
// casts are needed since tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Beast names an unlisted code "<unknown-status>", so a fault may ask for any number: 299 gives
// "Status 299", where 404 gives "Not Found".
std::string Reason(int status) {
    const auto reason = http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status)));
    const std::string_view text(reason.data(), reason.size());
    return text.empty() || text == "<unknown-status>" ? std::string("Status ") + std::to_string(status)
                                                      : std::string(text);
}

// Base64 of the 16 binary digest bytes (RFC 1864); empty when the file cannot be read.
std::string Md5Base64(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    std::vector<char> block(kBlockBytes);
    // The last read usually comes up short and sets the stream's fail state, yet gcount still
    // tells how much arrived. A file of 100000 bytes is hashed as 65536 and then 34464, after
    // which the loop ends.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (in.gcount() > 0) EVP_DigestUpdate(ctx, block.data(), static_cast<size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    EVP_MD_CTX_free(ctx);
    // Base64 turns the 16 digest bytes into 24 characters, and EVP_EncodeBlock adds a terminating
    // zero that its return value leaves out.
    unsigned char encoded[64] = {};
    const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
}

struct ByteRange {
    int64_t first = 0;
    int64_t last = 0;  // inclusive
};

// "bytes=A-B" (B clamped to the end) and "bytes=N-"; nullopt for a start at or past the end and for every
// other form (suffix ranges, several ranges, anything malformed).
std::optional<ByteRange> ParseRange(std::string_view header, int64_t size) {
    constexpr std::string_view unit = "bytes=";
    if (header.size() <= unit.size() || !EqualsNoCase(header.substr(0, unit.size()), unit))
        return std::nullopt;
    std::string_view spec = header.substr(unit.size());
    // The split is at the first dash. "-500" has it at position 0 and is refused, and "0-1,5-6"
    // leaves "1,5-6" as the end, which fails on the comma.
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    auto number = [](std::string_view digits, int64_t& out) {
        // Eighteen digits stay below the limit of int64_t, so the sum under construction cannot
        // overflow.
        if (digits.empty() || digits.size() > 18) return false;
        out = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    ByteRange range;
    if (!number(spec.substr(0, dash), range.first)) return std::nullopt;
    const std::string_view lastText = spec.substr(dash + 1);
    if (lastText.empty()) {
        range.last = size - 1;
    } else {
        if (!number(lastText, range.last) || range.last < range.first) return std::nullopt;
        range.last = std::min(range.last, size - 1);
    }
    // With a size of 1000, "bytes=200-4999" becomes 200 to 999, while "bytes=2000-3000" has its
    // end clamped to 999 and is refused here by its start. For an empty file this refuses every
    // range.
    if (range.first >= size) return std::nullopt;
    return range;
}

// The request path below the folder, percent-decoded; nullopt when it is malformed or climbs out ("..").
std::optional<std::string> CleanPath(std::string_view target, bool& forbidden) {
    forbidden = false;
    // The query is cut off before decoding, so an encoded question mark (%3F) stays part of the
    // file name.
    target = target.substr(0, target.find('?'));
    if (target.empty() || target.front() != '/') return std::nullopt;
    std::string decoded;
    for (size_t i = 0; i < target.size(); ++i) {
        char c = target[i];
        if (c == '%') {
            // Both hex digits must be there: "/a%20b" decodes to "/a b", while "/a%2" is
            // malformed. The test of the digits also keeps std::stoi from throwing.
            if (i + 2 >= target.size() || !std::isxdigit(static_cast<unsigned char>(target[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(target[i + 2])))
                return std::nullopt;
            c = static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
        if (c == '\0' || c == '\\') {
            forbidden = true;
            return std::nullopt;
        }
        decoded.push_back(c);
    }
    // The segments are checked after decoding, so "%2e%2e" counts as ".." too. Whole segments are
    // compared, which lets a name such as "a..b" through. With no further slash, end is the text's
    // size and start then moves past it, ending the loop.
    size_t start = 1;
    while (start <= decoded.size()) {
        const size_t end = std::min(decoded.find('/', start), decoded.size());
        if (decoded.compare(start, end - start, "..") == 0) {
            forbidden = true;
            return std::nullopt;
        }
        start = end + 1;
    }
    return decoded.substr(1);
}

void AppendJsonText(std::string& out, const std::string& text) {
    out.push_back('"');
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace

// Builds one JSON object without a line end, which Record adds. Text goes through AppendJsonText
// because the method, path and range come from the client as sent.
std::string LogLine(const LogEntry& e) {
    std::string line = "{\"prefix\":";
    AppendJsonText(line, e.prefix);
    line += ",\"method\":";
    AppendJsonText(line, e.method);
    line += ",\"path\":";
    AppendJsonText(line, e.path);
    line += ",\"range\":";
    AppendJsonText(line, e.range);
    line += ",\"status\":" + std::to_string(e.status) + ",\"bytes\":" + std::to_string(e.bytes) +
            ",\"connection\":" + std::to_string(e.connection) + ",\"end\":";
    AppendJsonText(line, e.end);
    char times[96];
    std::snprintf(times, sizeof times, ",\"startMs\":%.3f,\"endMs\":%.3f}", e.startMs, e.endMs);
    return line + times;
}

// The state shared by the accept, connection and watchdog threads and by the public methods.
// Members without a guard are set up by the constructor before the threads start.
struct ContentPeer::Impl {
    struct Listener {
        Prefix prefix;
        fs::path root;  // the folder, canonical
        tcp::acceptor acceptor;
        std::thread thread;
        // The prefix is a copy, so the constructor can write the port really bound into it.
        Listener(Prefix p, asio::io_context& io) : prefix(std::move(p)), acceptor(io) {}
    };
    struct Knob {
        Fault fault;
        int remaining = -1;  // -1: always
    };
    struct Connection {
        std::thread thread;
        // Shared by the connection's thread, which sets it as its last act, and AcceptLoop, which
        // then joins the thread with next to no wait.
        std::shared_ptr<std::atomic<bool>> done;
    };
    // A cached digest holds only while the file's size and write time stay as they were.
    struct Md5Entry {
        uintmax_t size = 0;
        fs::file_time_type written;
        std::string base64;
    };

    Options options;
    const Clock::time_point started = Clock::now();
    asio::io_context io;  // owns no work: sockets are used synchronously, one thread each
    asio::ssl::context tls{asio::ssl::context::tls_server};
    // A list, since the accept and connection threads keep references to their listener and
    // elements must not move.
    std::list<Listener> listeners;

    mutable std::mutex mutex;
    // Signalled for a request begun, an entry logged and the start of a stop. Waiters look for
    // different things, so signals go to all of them, and each waiter tests its own condition.
    mutable std::condition_variable changed;
    bool stopping = false;                            // guarded by mutex
    std::vector<Knob> knobs;                          // guarded by mutex
    std::vector<LogEntry> log;                        // guarded by mutex
    // Counts requests once they are read, whereas log grows when they end, so a stalled request
    // shows up here first.
    size_t begun = 0;                                 // guarded by mutex
    uint64_t nextConnection = 1;                      // guarded by mutex
    std::list<std::shared_ptr<tcp::socket>> sockets;  // guarded by mutex: shut down at Stop
    std::list<Connection> connections;                // guarded by mutex
    std::map<std::string, Md5Entry> md5s;             // guarded by mutex
    std::ofstream logFile;                            // guarded by mutex

    std::mutex stopMutex;  // one Stop at a time: the watchdog's and the owner's may meet
    bool stopped = false;  // guarded by stopMutex
    std::thread watchdog;

    double SinceStartMs() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    }

    // False when the peer stops first.
    bool WaitUntil(Clock::time_point until) {
        std::unique_lock lock(mutex);
        return !changed.wait_until(lock, until, [this] { return stopping; });
    }

    // Replaces the whole set, so an empty list removes the faults. With the option off the set
    // stays empty, even for faults given to the constructor.
    void SetKnobs(std::vector<Fault> faults) {
        std::lock_guard lock(mutex);
        knobs.clear();
        if (!options.knobs) return;
        for (Fault& f : faults) {
            const int remaining = f.count;
            knobs.push_back(Knob{std::move(f), remaining});
        }
    }

    // What the knobs matching this request do to it; each match spends one of its count.
    FaultEffect Effects(const std::string& prefix, const std::string& path, const std::string& method) {
        FaultEffect sum;
        std::lock_guard lock(mutex);
        for (Knob& k : knobs) {
            const Fault& f = k.fault;
            if (k.remaining == 0) continue;
            if (!f.prefix.empty() && f.prefix != prefix) continue;
            if (!f.path.empty() && f.path != path) continue;
            if (!f.method.empty() && f.method != method) continue;
            // A negative count is left alone and so lasts for good; a count of 2 serves two
            // matching requests and is then skipped above.
            if (k.remaining > 0) --k.remaining;
            const FaultEffect& e = f.effect;
            sum.latencyMs += e.latencyMs;
            if (e.rateBytesPerSecond > 0)
                sum.rateBytesPerSecond = sum.rateBytesPerSecond > 0
                                             ? std::min(sum.rateBytesPerSecond, e.rateBytesPerSecond)
                                             : e.rateBytesPerSecond;
            // A negative offset means none: -1 with 500 gives 500, and 200 with 500 gives 200.
            auto earliest = [](int64_t a, int64_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); };
            sum.stallAfterBytes = earliest(sum.stallAfterBytes, e.stallAfterBytes);
            sum.dropAfterBytes = earliest(sum.dropAfterBytes, e.dropAfterBytes);
            if (e.status != 0) sum.status = e.status;
            sum.rangeNotSatisfiable = sum.rangeNotSatisfiable || e.rangeNotSatisfiable;
            sum.ignoreRange = sum.ignoreRange || e.ignoreRange;
            sum.truncateBytes += e.truncateBytes;
            sum.contentLengthDelta += e.contentLengthDelta;
            sum.corrupt = sum.corrupt || e.corrupt;
            sum.headWithoutMd5 = sum.headWithoutMd5 || e.headWithoutMd5;
            sum.headWithoutLength = sum.headWithoutLength || e.headWithoutLength;
        }
        return sum;
    }

    // Hashing runs without the mutex so that a big file does not hold up other threads. Two
    // threads may then hash the same file, and the later one overwrites the entry. Size and time
    // are taken before hashing, so a write that changes them during it makes the next lookup miss.
    std::string Md5Of(const fs::path& file) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(file, ec);
        const fs::file_time_type written = fs::last_write_time(file, ec);
        {
            std::lock_guard lock(mutex);
            const auto it = md5s.find(file.string());
            if (it != md5s.end() && it->second.size == size && it->second.written == written)
                return it->second.base64;
        }
        std::string base64 = Md5Base64(file);
        std::lock_guard lock(mutex);
        md5s[file.string()] = Md5Entry{size, written, base64};
        return base64;
    }

    // Sets the end time and publishes the entry to the log, the log file and the waiters. The file
    // is flushed per line so that it can be read while the peer runs.
    void Record(LogEntry entry) {
        entry.endMs = SinceStartMs();
        std::lock_guard lock(mutex);
        // Stop shuts the sockets down, which a connection thread sees as an ordinary broken
        // connection and marks "closed". The true cause is put in here.
        if (stopping && entry.end != "complete") entry.end = "stopped";
        if (logFile.is_open()) {
            logFile << LogLine(entry) << '\n';
            logFile.flush();
        }
        log.push_back(std::move(entry));
        changed.notify_all();
    }

    // Accepts until the peer stops, and on each round also collects the threads of connections
    // that have ended, so they do not pile up until Stop.
    void AcceptLoop(Listener& listener) {
        for (;;) {
            auto socket = std::make_shared<tcp::socket>(io);
            beast::error_code ec;
            listener.acceptor.accept(*socket, ec);
            std::vector<std::thread> finished;
            {
                std::lock_guard lock(mutex);
                // Stop sets the flag and shuts the listed sockets down under this same mutex. A
                // connection accepted around that moment is therefore either listed in time or
                // dropped here, and finished is still empty, so no unjoined thread is destroyed.
                if (stopping) return;
                for (auto it = connections.begin(); it != connections.end();) {
                    if (*it->done) {
                        finished.push_back(std::move(it->thread));
                        it = connections.erase(it);
                    } else {
                        ++it;
                    }
                }
                if (!ec) {
                    socket->set_option(tcp::no_delay(true), ec);
                    sockets.push_back(socket);
                    auto done = std::make_shared<std::atomic<bool>>(false);
                    const uint64_t id = nextConnection++;
                    // The thread is started with the mutex held, so its own removal of the socket
                    // cannot run before the bookkeeping here is complete. It holds a share of the
                    // socket, which keeps the handle valid for as long as Stop can find it in the
                    // list.
                    connections.push_back(Connection{std::thread([this, socket, &listener, id, done] {
                                                         Serve(socket, listener, id);
                                                         {
                                                             std::lock_guard inner(mutex);
                                                             sockets.remove(socket);
                                                         }
                                                         *done = true;
                                                     }),
                                                     done});
                }
            }
            // Joined after the lock is released, so that waiting here does not block the other
            // threads.
            for (std::thread& t : finished) t.join();
        }
    }

    void Serve(const std::shared_ptr<tcp::socket>& socket, Listener& listener, uint64_t id) {
        if (options.tls) {
            // The TLS stream only refers to the socket, which stays reachable for Stop and for the
            // faults that work beneath TLS. A failed handshake ends the connection with no log
            // entry and no request counted.
            asio::ssl::stream<tcp::socket&> stream(*socket, tls);
            beast::error_code ec;
            stream.handshake(asio::ssl::stream_base::server, ec);
            if (ec) return;
            Session(stream, *socket, listener, id);
            beast::error_code ignored;
            // Sends the TLS closing message; the client may already be gone, so the result does
            // not matter.
            stream.shutdown(ignored);
        } else {
            Session(*socket, *socket, listener, id);
        }
    }

    // Answers the connection's requests until it closes or a fault breaks its framing.
    template <typename Stream>
    void Session(Stream& stream, tcp::socket& raw, Listener& listener, uint64_t id) {
        // Lives across requests because a read may take in the start of the next request along
        // with the current one. The parser, by contrast, serves a single message and is made anew.
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(kControlBodyLimit);
            beast::error_code ec;
            http::read(stream, buffer, parser, ec);
            // Covers the client closing between requests as well as malformed input; neither
            // leaves a log entry.
            if (ec) return;
            const auto& request = parser.get();
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                ++begun;
                changed.notify_all();
            }
            LogEntry entry;
            entry.prefix = listener.prefix.name;
            entry.method = std::string(request.method_string());
            entry.path = std::string(request.target());
            if (const auto it = request.find(http::field::range); it != request.end())
                entry.range = std::string(it->value());
            entry.connection = id;
            entry.startMs = SinceStartMs();
            // Answer comes first in the condition so that it runs whatever the client said about
            // keeping the connection.
            const bool keep = Answer(stream, raw, listener, request, entry) && request.keep_alive();
            // The entry is logged after the reply has been written, so a client can hold the full
            // reply before the entry exists. WaitForLog bridges that gap.
            Record(std::move(entry));
            if (!keep) return;
        }
    }

    template <typename Stream>
    bool Send(Stream& stream, const std::string& bytes, LogEntry& entry) {
        beast::error_code ec;
        asio::write(stream, asio::buffer(bytes), ec);
        if (ec) entry.end = "closed";
        return !ec;
    }

    // A short reply with a text body; false when the client went.
    template <typename Stream>
    bool Simple(Stream& stream, int status, const std::string& text, LogEntry& entry,
                const std::string& extraHeaders = {}) {
        // The length includes the added newline: "ok" is announced as 3 bytes. Extra headers must
        // bring their own line ends, because the blank line that closes the head follows directly.
        const std::string body = text + "\n";
        entry.status = status;
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n" + extraHeaders + "\r\n";
        // A HEAD request gets the same head, length included, but no body, as HTTP demands;
        // sending one would be read as the start of the next reply.
        if (!Send(stream, head, entry) || (entry.method != "HEAD" && !Send(stream, body, entry)))
            return false;
        if (entry.method != "HEAD") entry.bytes = static_cast<int64_t>(body.size());
        entry.end = "complete";
        return true;
    }

    // Keeps the connection open, sending nothing, until the client closes it or the peer stops.
    void Hold(tcp::socket& raw, LogEntry& entry) {
        // Whatever the client sends is read and thrown away; only an error or a close ends the
        // loop. The reads bypass TLS, which leaves an encrypted stream unusable, so callers give
        // the connection up afterwards.
        char byte = 0;
        beast::error_code ec;
        while (!ec) raw.read_some(asio::buffer(&byte, 1), ec);
        std::lock_guard lock(mutex);
        entry.end = stopping ? "stopped" : "stalled";
    }

    // True when the connection may take another request.
    template <typename Stream>
    bool Answer(Stream& stream, tcp::socket& raw, Listener& listener,
                const http::request<http::string_body>& request, LogEntry& entry) {
        const bool head = request.method() == http::verb::head;
        // Checked before the method test, which would otherwise refuse the POST. Faults that fail
        // to parse get a 400 and leave the present knobs in force.
        if (request.method() == http::verb::post && request.target() == kControlPath) {
            if (!options.knobs) return Simple(stream, 403, "the knobs are off", entry);
            std::vector<Fault> faults;
            std::string error;
            if (!ParseFaults(request.body(), faults, error)) return Simple(stream, 400, error, entry);
            SetKnobs(std::move(faults));
            return Simple(stream, 200, "ok", entry);
        }
        if (!head && request.method() != http::verb::get)
            return Simple(stream, 405, "GET and HEAD only", entry, "Allow: GET, HEAD\r\n");
        bool forbidden = false;
        const std::optional<std::string> relative = CleanPath(entry.path, forbidden);
        if (!relative) return Simple(stream, forbidden ? 403 : 400, "bad path", entry);
        const std::string path = "/" + *relative;
        std::error_code fsError;
        const fs::path file = fs::weakly_canonical(listener.root / *relative, fsError);
        // Compares path components, so a root of /data does not match /data2. It is needed
        // although ".." is already refused: links are resolved by now, and a request for "//x"
        // leaves an absolute path that replaces the root when joined.
        const auto [rootEnd, fileIt] =
            std::mismatch(listener.root.begin(), listener.root.end(), file.begin(), file.end());
        if (fsError || rootEnd != listener.root.end())
            return Simple(stream, 403, "outside the folder", entry);
        if (!fs::is_regular_file(file, fsError)) return Simple(stream, 404, "no such file", entry);

        // Looked up once the file is known to exist, so control requests, bad paths and missing
        // files spend no count.
        const FaultEffect fx = Effects(listener.prefix.name, path, entry.method);
        if (fx.latencyMs > 0 && !WaitUntil(Clock::now() + std::chrono::milliseconds(fx.latencyMs))) {
            entry.end = "stopped";
            return false;
        }
        // The status replaces the file but is a well-formed reply, so the connection can go on.
        if (fx.status != 0) return Simple(stream, fx.status, "status " + std::to_string(fx.status), entry);
        const int64_t size = static_cast<int64_t>(fs::file_size(file, fsError));
        const std::string common = "Accept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n";
        if (head) {
            // Written by hand so that either header can be left out. A HEAD reply has no body, so
            // a missing length does not upset the framing. The Range header and the faults on the
            // body play no part here.
            std::string h = "HTTP/1.1 200 OK\r\n" + common;
            if (!fx.headWithoutLength) h += "Content-Length: " + std::to_string(size) + "\r\n";
            if (!fx.headWithoutMd5) h += "Content-MD5: " + Md5Of(file) + "\r\n";
            entry.status = 200;
            if (!Send(stream, h + "\r\n", entry)) return false;
            entry.end = "complete";
            return true;
        }

        // For an empty file this is 0 to -1, which gives a length of 0 below.
        ByteRange range{0, size - 1};
        int status = 200;
        // Ignoring the range wins over refusing it, and a request without a Range header gets the
        // whole file in either case.
        if (!entry.range.empty() && !fx.ignoreRange) {
            const std::optional<ByteRange> asked = ParseRange(entry.range, size);
            if (!asked || fx.rangeNotSatisfiable)
                return Simple(stream, 416, "range not satisfiable", entry,
                              "Content-Range: bytes */" + std::to_string(size) + "\r\n");
            range = *asked;
            status = 206;
        }
        // For a range of 200 to 499 in a file of 1000, whole is 300. Cutting 50 bytes sends 250,
        // and a length change of 10 announces 260, with Content-Range reading 200-449/1000.
        // Truncation alone is announced truthfully; the length change is what makes the head
        // disagree with the body.
        const int64_t whole = range.last - range.first + 1;
        const int64_t length = std::max<int64_t>(0, whole - fx.truncateBytes);
        const int64_t announced = std::max<int64_t>(0, length + fx.contentLengthDelta);
        std::string h = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" + common +
                        "Content-Length: " + std::to_string(announced) + "\r\n";
        // Counting at least one byte keeps the end from falling below the start when truncation
        // leaves nothing.
        if (status == 206)
            h += "Content-Range: bytes " + std::to_string(range.first) + "-" +
                 std::to_string(range.first + std::max<int64_t>(length, 1) - 1) + "/" + std::to_string(size) +
                 "\r\n";
        entry.status = status;
        if (!Send(stream, h + "\r\n", entry)) return false;
        // After a false length the client cannot tell where the next reply starts, so the
        // connection is closed. A client promised too much sees it end early.
        return Body(stream, raw, file, range.first, length, fx, entry) && fx.contentLengthDelta == 0;
    }

    // Sends length bytes from offset in blocks, with the faults checked between blocks. True means
    // the body went out in full and the connection may continue; otherwise entry.end already says
    // why.
    template <typename Stream>
    bool Body(Stream& stream, tcp::socket& raw, const fs::path& file, int64_t offset, int64_t length,
              const FaultEffect& fx, LogEntry& entry) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(offset);
        size_t block = kBlockBytes;
        // A block is a twentieth of a second's worth, which makes slow sending smooth: 5000 bytes
        // at 100000 per second. Below 20 bytes per second the division gives 0 and is raised to 1,
        // or the loop would make no progress.
        if (fx.rateBytesPerSecond > 0)
            block = static_cast<size_t>(std::clamp<int64_t>(fx.rateBytesPerSecond / 20, 1, kBlockBytes));
        std::vector<char> bytes(block);
        const Clock::time_point began = Clock::now();
        int64_t sent = 0;
        while (sent < length) {
            int64_t want = std::min<int64_t>(static_cast<int64_t>(block), length - sent);
            if (fx.stallAfterBytes >= 0) {
                if (sent >= fx.stallAfterBytes) {
                    Hold(raw, entry);
                    return false;
                }
                // Shortens the block to end exactly at the stall point: a stall after 100000 bytes
                // sends 65536, then 34464, then holds.
                want = std::min(want, fx.stallAfterBytes - sent);
            }
            if (fx.dropAfterBytes >= 0) {
                // Tested after the stall, so a stall at the same offset takes precedence.
                if (sent >= fx.dropAfterBytes) {
                    entry.end = "dropped";
                    beast::error_code ignored;
                    // Shuts down the socket itself, so a TLS client sees the transport cut without
                    // the closing message; the one Serve tries afterwards has nowhere to go.
                    raw.shutdown(tcp::socket::shutdown_both, ignored);
                    return false;
                }
                want = std::min(want, fx.dropAfterBytes - sent);
            }
            in.read(bytes.data(), want);
            if (in.gcount() != want) {
                entry.end = "closed";  // the file shrank under the peer
                return false;
            }
            // Alters the first byte of the reply's body, not of the file, so in a range reply it
            // is the byte at the range's start. Length and headers stay right, and only a
            // comparison of the content can reveal it.
            if (fx.corrupt && sent == 0 && want > 0) bytes[0] = static_cast<char>(bytes[0] ^ 0x5A);
            beast::error_code ec;
            asio::write(stream, asio::buffer(bytes.data(), static_cast<size_t>(want)), ec);
            if (ec) {
                entry.end = "closed";
                return false;
            }
            sent += want;
            // Updated per block so that a broken transfer is logged with the bytes written so far.
            entry.bytes = sent;
            if (fx.rateBytesPerSecond > 0) {
                // Measured from the start rather than from the last block, so time spent writing
                // is not added on top: at 100000 bytes per second, 50000 bytes are due at 500 ms.
                // The wait also follows the final block.
                const auto due = began + std::chrono::microseconds(sent * 1000000 / fx.rateBytesPerSecond);
                if (!WaitUntil(due)) {
                    entry.end = "stopped";
                    return false;
                }
            }
        }
        // A stall at the body's very end still holds the connection after the last byte.
        if (fx.stallAfterBytes >= 0 && sent >= fx.stallAfterBytes) {
            Hold(raw, entry);
            return false;
        }
        entry.end = "complete";
        return true;
    }
};

// Checks the options and binds the listeners before starting a thread, so that a throw on the way
// unwinds with nothing running. Destroying a std::thread that is still joinable would end the
// program.
ContentPeer::ContentPeer(Options options) : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    impl.options = std::move(options);
    const Options& o = impl.options;
    beast::error_code ec;
    const auto address = asio::ip::make_address(o.listenAddress, ec);
    // Takes address literals only: "localhost" does not parse and is refused like a public
    // address.
    if (ec || !address.is_loopback())
        throw std::runtime_error("contentserver: listens on loopback only, not " + o.listenAddress);
    if (o.prefixes.empty()) throw std::runtime_error("contentserver: no prefix to serve");
    if (o.tls) {
        authority_ = o.authority ? *o.authority : testsupport::MakeAuthority();
        const testsupport::ServerCert cert =
            testsupport::IssueServerCert(authority_, {"localhost"}, {o.listenAddress});
        // Leaves TLS 1.2 and later.
        impl.tls.set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                             asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
        impl.tls.use_certificate_chain(asio::buffer(cert.certPem));
        impl.tls.use_private_key(asio::buffer(cert.keyPem), asio::ssl::context::pem);
    }
    for (const Prefix& p : o.prefixes) {
        if (p.name.empty()) throw std::runtime_error("contentserver: a prefix needs a name");
        // Port and BaseUrl look listeners up by name, so a second one of the same name could not
        // be reached through them.
        for (const auto& l : impl.listeners)
            if (l.prefix.name == p.name)
                throw std::runtime_error("contentserver: prefix " + p.name + " twice");
        std::error_code fsError;
        // Links are resolved here because Answer compares this path with the resolved path of the
        // requested file.
        const fs::path root = fs::canonical(p.folder, fsError);
        if (fsError || !fs::is_directory(root))
            throw std::runtime_error("contentserver: no folder " + p.folder.string());
        Impl::Listener& listener = impl.listeners.emplace_back(p, impl.io);
        listener.root = root;
        const tcp::endpoint endpoint(address, p.port);
        listener.acceptor.open(endpoint.protocol());
        // Lets a new peer take a fixed port while old connections on it are still in TIME_WAIT.
        listener.acceptor.set_option(tcp::acceptor::reuse_address(true));
        listener.acceptor.bind(endpoint, ec);
        if (ec)
            throw std::runtime_error("contentserver: cannot bind " + o.listenAddress + ":" +
                                     std::to_string(p.port) + ": " + ec.message());
        listener.acceptor.listen();
        // A port of 0 lets the system choose, so the real one is read back for Port.
        listener.prefix.port = listener.acceptor.local_endpoint().port();
    }
    if (!o.logFile.empty()) {
        impl.logFile.open(o.logFile, std::ios::binary | std::ios::trunc);
        if (!impl.logFile) throw std::runtime_error("contentserver: cannot write " + o.logFile.string());
    }
    impl.SetKnobs(o.faults);
    for (auto& listener : impl.listeners)
        listener.thread = std::thread([&impl, &listener] { impl.AcceptLoop(listener); });
    // Stops the peer when maxLifetime has passed, even if its owner hangs. The inner block
    // releases the mutex before Stop, which locks it again.
    impl.watchdog = std::thread([this] {
        {
            std::unique_lock lock(impl_->mutex);
            impl_->changed.wait_for(lock, impl_->options.maxLifetime, [this] { return impl_->stopping; });
        }
        Stop();
    });
}

// Stop does not join the watchdog, since the watchdog itself may be running it. The join is done
// here, after the stop flag has woken that thread.
ContentPeer::~ContentPeer() {
    Stop();
    if (impl_->watchdog.joinable()) impl_->watchdog.join();
}

// Needs no lock, as names and ports no longer change once the constructor is done. An unknown
// prefix gives 0.
uint16_t ContentPeer::Port(const std::string& prefix) const {
    for (const auto& l : impl_->listeners)
        if (l.prefix.name == prefix) return l.prefix.port;
    return 0;
}

std::string ContentPeer::BaseUrl(const std::string& prefix) const {
    std::string host = impl_->options.listenAddress;
    // An IPv6 address needs brackets in a URL to set its colons apart from the port's: "::1"
    // becomes "[::1]".
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return std::string(impl_->options.tls ? "https" : "http") + "://" + host + ":" +
           std::to_string(Port(prefix));
}

void ContentPeer::SetFaults(std::vector<Fault> faults) {
    impl_->SetKnobs(std::move(faults));
}

// When the text does not parse, the faults already set stay in force.
bool ContentPeer::SetFaults(const std::string& json, std::string& error) {
    std::vector<Fault> faults;
    if (!ParseFaults(json, faults, error)) return false;
    impl_->SetKnobs(std::move(faults));
    return true;
}

std::vector<LogEntry> ContentPeer::Log() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// n counts entries since the peer began, not new ones, so it returns at once if they are already
// there. False means the time ran out; a stop does not end the wait early.
bool ContentPeer::WaitForLog(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->log.size() >= n; });
}

// Counts requests as they are read, so it can return while a reply is still delayed or stalled,
// which WaitForLog cannot.
bool ContentPeer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->begun >= n; });
}

// May be called from several threads and more than once: a second caller waits on stopMutex until
// the first has finished, then returns. It must not run on a connection or accept thread, which
// would join itself.
void ContentPeer::Stop() {
    Impl& impl = *impl_;
    std::lock_guard stopLock(impl.stopMutex);
    if (impl.stopped) return;
    impl.stopped = true;
    std::list<Impl::Connection> connections;
    {
        std::lock_guard lock(impl.mutex);
        // Set before the shutdowns and under the same lock, so a thread woken by one finds the
        // flag already true and reports "stopped".
        impl.stopping = true;
        // shutdown(2) wakes the blocked accepts and reads without touching Asio's state from this thread.
        for (auto& l : impl.listeners) ::shutdown(l.acceptor.native_handle(), SHUT_RDWR);
        for (const auto& socket : impl.sockets) ::shutdown(socket->native_handle(), SHUT_RDWR);
    }
    impl.changed.notify_all();
    for (auto& l : impl.listeners)
        if (l.thread.joinable()) l.thread.join();
    {
        // The accept threads are gone: no connection is added any more.
        std::lock_guard lock(impl.mutex);
        connections.swap(impl.connections);
    }
    for (auto& l : impl.listeners) {
        beast::error_code ignored;
        l.acceptor.close(ignored);  // the ports are free for a successor once Stop returns
    }
    // Joined without the mutex, because the ending connections still take it to record their entry
    // and to remove their socket.
    for (auto& c : connections) c.thread.join();
    std::lock_guard lock(impl.mutex);
    impl.sockets.clear();
    // Closed last, when the connection threads have written their final entries.
    if (impl.logFile.is_open()) impl.logFile.close();
}

// True from the moment a stop begins, when connections may still be ending and ports still be
// bound. Calling Stop waits for the rest.
bool ContentPeer::Stopped() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stopping;
}

void ContentPeer::WaitUntilStopped() const {
    std::unique_lock lock(impl_->mutex);
    // Has no time limit of its own; the watchdog's stop ends it at the latest when maxLifetime
    // runs out.
    impl_->changed.wait(lock, [&] { return impl_->stopping; });
}

}  // namespace contentserver
