#pragma once
// An HTTP server inside the test process, on 127.0.0.1 at a free port, that records every byte
// it receives: per connection the raw stream, and per request its head (request line and
// header lines exactly as they arrived) and body. Tests assert the bytes on the wire with it.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tamsel::test {

struct RecordedRequest {
    std::string head;  // request line and header lines, each ending in CR LF; no empty line
    std::string body;  // the bytes after the empty line

    std::string RequestLine() const { return head.substr(0, head.find("\r\n")); }
    // The header lines after the request line, each ending in CR LF.
    std::string HeaderBlock() const { return head.substr(head.find("\r\n") + 2); }
};

// A handler that sends a byte every 50 ms for up to 20 s, or until the client goes.
std::function<void(const httplib::Request&, httplib::Response&)> Trickling();

class RecordingServer {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Answers every GET and POST with `handler` after recording it; without one, with 200 "ok".
    explicit RecordingServer(Handler handler = nullptr);
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(std::string_view path = "/") const;
    // "127.0.0.1:<port>", as a Host line or a proxy address gives it.
    std::string HostAndPort() const;

    std::vector<RecordedRequest> Requests() const;
    // Everything each connection delivered, in the order of the connections, whether or not
    // it was HTTP.
    std::vector<std::string> Connections() const;
    int ClosedConnections() const;
    // Waits until `count` connections have been closed; false when `timeout` passes first.
    bool WaitForClosedConnections(int count, std::chrono::milliseconds timeout) const;

  private:
    class Server;
    struct Connection {
        std::string raw;
        std::size_t recorded = 0;  // bytes of `raw` already handed out as requests
        bool closed = false;
    };

    std::shared_ptr<Connection> Open();
    void Received(Connection& connection, const char* data, std::size_t size);
    void Closed(Connection& connection);
    void Record(Connection& connection);

    Handler handler_;
    std::unique_ptr<Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<RecordedRequest> requests_;
};

// Handlers for replies of a given size: `size` bytes streamed in pieces of 1 MiB, with the
// length announced (Content-Length) or chunked.
RecordingServer::Handler StreamedBody(std::size_t size, bool announceLength);
// A reply that breaks off: `announced` bytes announced (Content-Length) or, with `chunked`, a
// chunked reply without its last chunk; `sent` bytes go out, then the connection is closed.
RecordingServer::Handler CutBody(std::size_t announced, std::size_t sent, bool chunked);

// Polls `condition` until it holds or `timeout` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace tamsel::test
