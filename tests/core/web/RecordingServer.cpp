/*
 * Runs an httplib server on a loopback port in a background thread and copies every byte it reads
 * into a per-connection record before httplib parses it. The nested Server replaces httplib's
 * per-socket loop: for each accepted socket it opens a Connection, reads through a Stream that
 * appends each received chunk to it, and marks it closed at the end. Request handlers find their
 * connection through a thread_local pointer. Before answering, they split the bytes not yet
 * recorded into a request head and body. All recorded state sits behind one mutex, because the
 * server thread writes it while the test thread reads it.
 */
#include "RecordingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tamsel::test {
namespace {

// True only when poll reports a requested event within the timeout with neither an error nor an
// invalid descriptor; a timeout or a failed poll gives false.
bool Poll(int sock, short events, int timeoutMs) {
    pollfd fd{sock, events, 0};
    const int n = ::poll(&fd, 1, timeoutMs);
    return n > 0 && (fd.revents & events) != 0 && (fd.revents & (POLLERR | POLLNVAL)) == 0;
}

// Fills ip and port from the peer's or the local IPv4 address; on any failure both keep the values
// the caller passed in.
void AddressOf(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                        : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    char text[INET_ADDRSTRLEN] = {};
    if (rc == 0 && inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr) {
        ip = text;
        port = ntohs(address.sin_port);
    }
}

}  // namespace

std::function<void(const httplib::Request&, httplib::Response&)> Trickling() {
    return [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                // Each call writes one byte, so offset counts the bytes sent: 400 calls at 50 ms
                // each make 20 s. A failed write, as when the client has gone, returns false and
                // ends the reply.
                if (offset >= 400) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return sink.write("x", 1);
            });
    };
}

// httplib's server with its socket loop replaced, so that a stream of our own sees every
// byte before httplib parses it.
class RecordingServer::Server final : public httplib::Server {
  public:
    explicit Server(RecordingServer& owner) : owner_(owner) {}

  private:
    class Stream final : public httplib::Stream {
      public:
        Stream(int sock, RecordingServer& owner, Connection& connection, int timeoutMs)
            : sock_(sock), owner_(owner), connection_(connection), timeoutMs_(timeoutMs) {}

        bool is_readable() const override { return Poll(sock_, POLLIN, timeoutMs_); }
        // Unlike is_readable, any flag beside POLLOUT, such as POLLHUP or POLLERR, counts as not
        // writable.
        bool is_writable() const override {
            pollfd fd{sock_, POLLOUT, 0};
            return ::poll(&fd, 1, timeoutMs_) > 0 && fd.revents == POLLOUT;
        }
        // Only bytes actually received are recorded; a timeout returns -1 without calling recv,
        // and a return of 0 (peer closed) records nothing.
        ssize_t read(char* ptr, size_t size) override {
            if (!is_readable()) {
                return -1;
            }
            const ssize_t n = ::recv(sock_, ptr, size, 0);
            if (n > 0) {
                owner_.Received(connection_, ptr, std::size_t(n));
            }
            return n;
        }
        ssize_t write(const char* ptr, size_t size) override {
            if (!is_writable()) {
                return -1;
            }
            // MSG_NOSIGNAL makes a send to a closed peer fail with an error return instead of
            // raising SIGPIPE in the test process.
            return ::send(sock_, ptr, size, MSG_NOSIGNAL);
        }
        void get_remote_ip_and_port(std::string& ip, int& port) const override {
            AddressOf(sock_, true, ip, port);
        }
        void get_local_ip_and_port(std::string& ip, int& port) const override {
            AddressOf(sock_, false, ip, port);
        }
        socket_t socket() const override { return sock_; }

      private:
        // The references point to the owner, which owns the server, and to the Connection kept
        // alive by process_and_close_socket's shared_ptr for the stream's whole life.
        int sock_;
        RecordingServer& owner_;
        Connection& connection_;
        int timeoutMs_;
    };

    // Waits for the next request on a kept-alive connection, giving up when the server stops.
    bool NextRequestArrives(int sock) const {
        // 100 slices of 20 ms give an idle kept-alive connection about 2 s; the short slices let a
        // stop end the wait within about 20 ms.
        for (int waited = 0; waited < 2000; waited += 20) {
            if (svr_sock_ == INVALID_SOCKET) {
                return false;
            }
            pollfd fd{sock, POLLIN, 0};
            if (::poll(&fd, 1, 20) != 0) {
                return true;  // data, end of stream or an error: the request loop finds out
            }
        }
        return false;
    }

    bool process_and_close_socket(socket_t sock) override {
        // Registered before any byte is read, so Connections() lists connections in accept order,
        // including ones that never send a full request.
        const std::shared_ptr<Connection> connection = owner_.Open();
        // Set for this server thread so the handler wrapper knows which connection to record into.
        current_ = connection.get();
        Stream stream(sock, owner_, *connection, 5000);
        bool ok = true;
        // At most keep_alive_max_count_ requests per connection; a count of zero serves none and
        // returns true.
        for (std::size_t left = keep_alive_max_count_; left > 0 && NextRequestArrives(sock);
             --left) {
            bool closed = false;
            // left == 1 tells httplib this is the last request allowed, so it answers with the
            // connection closing.
            ok = process_request(stream, left == 1, closed, {});
            if (!ok || closed) {
                break;
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        // Cleared before Closed so the pointer never outlives its connection on this thread;
        // Closed comes last so a test waiting for closed connections already sees all their bytes.
        current_ = nullptr;
        owner_.Closed(*connection);
        return ok;
    }

  public:
    // The connection the calling server thread is serving, for the request handlers.
    static thread_local Connection* current_;

  private:
    RecordingServer& owner_;
};

thread_local RecordingServer::Connection* RecordingServer::Server::current_ = nullptr;

RecordingServer::RecordingServer(Handler handler)
    : handler_(std::move(handler)), server_(std::make_unique<Server>(*this)) {
    // Recording before the handler runs puts the request into Requests() while a slow handler such
    // as Trickling is still answering.
    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        if (Server::current_ != nullptr) {
            Record(*Server::current_);
        }
        if (handler_) {
            handler_(request, response);
        } else {
            response.set_content("ok", "text/plain");
        }
    };
    // The pattern matches any path; methods other than GET and POST never reach serve.
    server_->Get(".*", serve);
    server_->Post(".*", serve);
    // bind_to_any_port returns the chosen port, or zero or less when binding fails.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("the test server could not bind to 127.0.0.1");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that runs already.
    WaitUntil([this] { return server_->is_running(); }, std::chrono::seconds(10));
}

// stop() makes listen_after_bind return, so the join must follow it.
RecordingServer::~RecordingServer() {
    server_->stop();
    thread_.join();
}

std::string RecordingServer::Url(std::string_view path) const {
    return "http://" + HostAndPort() + std::string(path);
}

std::string RecordingServer::HostAndPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// Returns a copy taken under the lock, which the caller may keep while the server goes on
// recording.
std::vector<RecordedRequest> RecordingServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> RecordingServer::Connections() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> raw;
    for (const auto& connection : connections_) {
        raw.push_back(connection->raw);
    }
    return raw;
}

int RecordingServer::ClosedConnections() const {
    std::lock_guard lock(mutex_);
    int closed = 0;
    for (const auto& connection : connections_) {
        closed += connection->closed ? 1 : 0;
    }
    return closed;
}

bool RecordingServer::WaitForClosedConnections(int count, std::chrono::milliseconds timeout) const {
    // Polls ClosedConnections every 5 ms through WaitUntil; a count of zero or less holds at once.
    return WaitUntil([&] { return ClosedConnections() >= count; }, timeout);
}

std::shared_ptr<RecordingServer::Connection> RecordingServer::Open() {
    auto connection = std::make_shared<Connection>();
    std::lock_guard lock(mutex_);
    connections_.push_back(connection);
    return connection;
}

// Called from the server thread for each chunk recv returns, in arrival order.
void RecordingServer::Received(Connection& connection, const char* data, std::size_t size) {
    std::lock_guard lock(mutex_);
    connection.raw.append(data, size);
}

void RecordingServer::Closed(Connection& connection) {
    std::lock_guard lock(mutex_);
    connection.closed = true;
}

void RecordingServer::Record(Connection& connection) {
    // Called once the request's body has been read, before it is answered; clients here send
    // one request at a time, so the bytes not yet handed out are exactly this request.
    std::lock_guard lock(mutex_);
    // Example: raw "GET / HTTP/1.1\r\n\r\n" with recorded 0 finds the blank line at 14, so head is
    // the first 16 bytes (request line with its CR LF) and body the empty rest from byte 18.
    // Without a blank line, the whole fresh text becomes the head and the body stays empty.
    const std::string_view fresh = std::string_view(connection.raw).substr(connection.recorded);
    const std::size_t end = fresh.find("\r\n\r\n");
    RecordedRequest request;
    request.head =
        std::string(fresh.substr(0, end == std::string_view::npos ? fresh.size() : end + 2));
    if (end != std::string_view::npos) {
        request.body = std::string(fresh.substr(end + 4));
    }
    // Moving the mark to the end makes the next request on this connection start at its own first
    // byte.
    connection.recorded = connection.raw.size();
    requests_.push_back(std::move(request));
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // The condition is checked once more at the deadline, so one that turns true during the last
    // sleep still counts.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

RecordingServer::Handler StreamedBody(std::size_t size, bool announceLength) {
    return [size, announceLength](const httplib::Request&, httplib::Response& response) {
        // Example: size 2.5 MiB gives calls at offsets 0, 1 MiB and 2 MiB writing 1, 1 and 0.5
        // MiB, the last also calling done; size 0 calls done at once without writing.
        auto provider = [size](std::size_t offset, httplib::DataSink& sink) {
            // One 1 MiB buffer of 'z' is shared by every call and every response.
            static const std::string chunk(1 << 20, 'z');
            const std::size_t n = std::min(chunk.size(), size - offset);
            if (n > 0 && !sink.write(chunk.data(), n)) {
                return false;
            }
            if (offset + n == size) {
                sink.done();
            }
            return true;
        };
        if (announceLength) {
            response.set_content_provider(
                size, "application/octet-stream",
                [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return provider(offset, sink);
                });
        } else {
            response.set_chunked_content_provider("application/octet-stream", provider);
        }
    };
}

RecordingServer::Handler CutBody(std::size_t announced, std::size_t sent, bool chunked) {
    return [announced, sent, chunked](const httplib::Request&, httplib::Response& response) {
        // A provider that gives up ends the response there: httplib closes the connection.
        auto provider = [sent](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= sent) {
                return false;
            }
            // The first call writes all sent bytes at once. With announced 100 and sent 40, forty
            // 'c' go out, and the next call at offset 40 gives up, leaving 60 bytes never sent.
            const std::string piece(sent - offset, 'c');
            return sink.write(piece.data(), piece.size());
        };
        if (chunked) {
            // done() is never called, so the chunked reply lacks its closing chunk.
            response.set_chunked_content_provider("text/plain", provider);
        } else {
            response.set_content_provider(
                announced, "text/plain",
                [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return provider(offset, sink);
                });
        }
    };
}

}  // namespace tamsel::test
