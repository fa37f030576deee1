/*
 * Accepts TCP connections on a thread pool and serves each one as a Connection that reads a
 * request, passes it to the handler and writes the answer. Each accepted socket gets its own
 * strand, so one connection's completion handlers never run at the same time, and every pending
 * operation captures shared_from_this to keep its Connection alive. A whole answer either goes
 * back to reading (keep-alive) or lingers and closes. A streamed answer sends its head, then
 * serves as the StreamSink that its StreamBody writes chunks into until end_stream. bind must come
 * before run; stop ends the io_context and joins the worker threads.
 */
#include "http/http_server.h"

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <cstdio>
#include <deque>
#include <iostream>
#include <optional>

namespace orvelle::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

class Connection : public std::enable_shared_from_this<Connection>, public StreamSink {
 public:
  Connection(tcp::socket socket, const HttpServer::Handler& handler, const ServerLimits& limits)
      : stream_(std::move(socket)), executor_(stream_.get_executor()), handler_(handler), limits_(limits) {
    beast::error_code ec;
    auto remote = stream_.socket().remote_endpoint(ec);
    // remote_endpoint fails when the peer is already gone; client_address_ then stays empty.
    if (!ec) client_address_ = remote.address().to_string();
  }

  void start() {
    // Starts the first read on the connection's strand; the bound shared_ptr holds the object
    // until the read is under way.
    asio::dispatch(stream_.get_executor(),
                   beast::bind_front_handler(&Connection::read, shared_from_this()));
  }

 private:
  void read() {
    // A Beast parser reads a single message, so each request gets a fresh one, and its limits are
    // set before reading starts.
    parser_.emplace();
    parser_->body_limit(limits_.body_bytes);
    parser_->header_limit(static_cast<std::uint32_t>(limits_.header_bytes));
    // One deadline covers the whole request, head and body, so a client that sends slowly ends up
    // in the timeout branch below.
    stream_.expires_after(limits_.read_timeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      beast::bind_front_handler(&Connection::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    // The client left or ran out of time; there is nobody to answer, so the socket only closes.
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset) {
      return close();
    }
    if (ec == bhttp::error::body_limit) {
      // With the default 8 MiB limit, 8388608 / 1024 makes the text say "at most 8192 KB";
      // keep-alive is off, so the unread rest is drained by linger.
      return send(error_response(413, "The request is too large. Send at most " +
                                          std::to_string(limits_.body_bytes / 1024) +
                                          " KB in one request."),
                  false);
    }
    if (ec == bhttp::error::header_limit) {
      return send(error_response(413, "The request headers are too large."), false);
    }
    // After any other parse error the input can no longer be split into requests, so the
    // connection ends after the 400.
    if (ec) return send(error_response(400, "The request could not be read as HTTP."), false);

    auto& raw = parser_->get();
    Request request;
    request.method = std::string(raw.method_string());
    request.client_address = client_address_;
    for (const auto& field : raw) {
      std::string name(field.name_string());
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // Names are lowercased so handlers look them up in one case; a repeated header keeps only
      // its last value.
      request.headers[name] = std::string(field.value());
    }
    request.body = std::move(raw.body());
    bool keep_alive = raw.keep_alive();
    // A target that cannot be split into path and query gets a 400 and the connection closes.
    if (!parse_target(raw.target(), request.path, request.query)) {
      return send(error_response(400, "The request address is not valid."), false);
    }
    // The handler runs synchronously on this worker thread, inside the read's completion.
    send(handler_(request), keep_alive);
  }

  // What every answer's head says, whole or streamed: the status, the service, never cached,
  // no content sniffing, the content type and the handler's own headers.
  template <class Body>
  static void set_head(bhttp::response<Body>& res, const Response& r) {
    res.version(11);
    res.result(r.status);
    res.set(bhttp::field::server, "orvelle-vault-service");
    res.set(bhttp::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    if (!r.content_type.empty()) res.set(bhttp::field::content_type, r.content_type);
    for (const auto& [name, value] : r.headers) res.set(name, value);
  }

  // Takes the answer by value: an item list runs to a megabyte, moved into the message, not copied.
  void send(Response r, bool keep_alive) {
    if (r.stream) return send_stream_head(std::move(r));
    // The response lives in a shared_ptr held by the completion, so it outlives async_write.
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>();
    set_head(*res, r);
    res->body() = std::move(r.body);
    res->keep_alive(keep_alive);
    res->prepare_payload();
    // Sending gets the same deadline as reading, so a client that takes nothing is cut off.
    stream_.expires_after(limits_.read_timeout);
    bhttp::async_write(
        stream_, *res,
        [self = shared_from_this(), res, keep_alive](beast::error_code ec, std::size_t) {
          if (ec) return self->close();
          if (!keep_alive) return self->linger();
          self->read();
        });
  }

  // Ends a connection whose request may not have been read to the end (an oversized one)
  // without losing the answer: closing with unread input resets the connection, which can
  // discard the response before the client reads it. So: send FIN, then read and drop what is
  // still coming, for a short while and up to a bounded amount.
  void linger() {
    beast::error_code ignored;
    // FIN tells the client the answer is complete while the remaining input is still read.
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }

  void drain() {
    stream_.async_read_some(asio::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
                              // At 16 KiB a read and a 16 MiB cap, draining stops after about a
                              // thousand full reads, or sooner on end of input, an error or the
                              // two-second deadline.
                              if (ec || self->drained_ > kMaxDrainBytes) return self->close();
                              self->drain();
                            });
  }

  // An answer that stays open: the head now, then whatever the stream writes, each piece as one
  // chunk. The client is not expected to send anything more; a read stays pending only to hear
  // it leave, which ends the stream at once instead of at its next write.
  void send_stream_head(Response r) {
    // body_ is set before the head is written, so end_stream can call stop even when the head
    // write fails and start never runs.
    body_ = std::move(r.stream);
    auto res = std::make_shared<bhttp::response<bhttp::empty_body>>();
    set_head(*res, r);
    // The length is unknown, so the body is chunked and the connection ends with the answer.
    res->keep_alive(false);
    res->chunked(true);
    auto serializer = std::make_shared<bhttp::response_serializer<bhttp::empty_body>>(*res);
    stream_.expires_after(limits_.read_timeout);
    bhttp::async_write_header(
        stream_, *serializer,
        [self = shared_from_this(), res, serializer](beast::error_code ec, std::size_t) {
          if (ec) return self->end_stream();
          // A stream may stay quiet for a long time; write_next sets a deadline only while a write
          // is in flight.
          self->stream_.expires_never();
          // Watching starts before start, so a hangup is heard even if the body never writes.
          self->watch_for_hangup();
          self->body_->start(self);
        });
  }

  void watch_for_hangup() {
    stream_.async_read_some(asio::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              // End of input or any error ends the stream; bytes the client does
                              // send are dropped.
                              if (ec) return self->end_stream();
                              self->watch_for_hangup();
                            });
  }

 public:
  asio::any_io_executor executor() const override { return executor_; }

  void write(std::string text) override {
    if (stream_ended_ || ending_) return;
    char size[24];
    // Each piece is framed as its size in hex, CRLF, the bytes and CRLF: "hello" becomes
    // "5\r\nhello\r\n".
    std::snprintf(size, sizeof size, "%zx\r\n", text.size());
    pending_.push_back(size + std::move(text) + "\r\n");
    // Only one async_write is in flight; while writing, the completion picks up what is queued
    // next.
    if (!writing_) write_next();
  }

  void end() override {
    if (stream_ended_ || ending_) return;
    ending_ = true;
    // The zero-size chunk closes the chunked body; end_stream runs once it and everything before
    // it are sent.
    pending_.push_back("0\r\n\r\n");
    if (!writing_) write_next();
  }

 private:
  void write_next() {
    if (pending_.empty()) {
      writing_ = false;
      if (ending_) end_stream();
      return;
    }
    writing_ = true;
    // Only while something is being written: the pending read that hears a hangup has no limit.
    stream_.expires_after(limits_.read_timeout);
    asio::async_write(stream_, asio::buffer(pending_.front()),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        // end_stream has already cleared pending_, so this late completion must
                        // not pop from it.
                        if (self->stream_ended_) return;
                        if (ec) return self->end_stream();
                        self->stream_.expires_never();
                        self->pending_.pop_front();
                        self->write_next();
                      });
  }

  // Runs once for any ending: a hangup, a failed write, or end() once its queue drains.
  void end_stream() {
    if (stream_ended_) return;
    stream_ended_ = true;
    pending_.clear();
    // Moving body_ out means stop runs at most once and the connection drops its own reference to
    // the stream.
    if (auto body = std::move(body_)) body->stop();
    close();
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  asio::any_io_executor executor_;  // the connection's strand
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  // These refer to HttpServer::Impl's members, which must outlive every connection.
  const HttpServer::Handler& handler_;
  const ServerLimits& limits_;
  std::string client_address_;
  static constexpr std::size_t kMaxDrainBytes = 16 * 1024 * 1024;
  std::array<char, 16 * 1024> drain_buffer_{};
  // Bytes dropped so far by drain, checked against kMaxDrainBytes.
  std::size_t drained_ = 0;
  // An answer that stays open.
  std::shared_ptr<StreamBody> body_;
  std::deque<std::string> pending_;
  // writing_: a chunk write is in flight; ending_: end() queued the last chunk; stream_ended_:
  // teardown has run and writes are ignored.
  bool writing_ = false;
  bool ending_ = false;
  bool stream_ended_ = false;
};

}  // namespace

struct HttpServer::Impl {
  Handler handler;
  ServerLimits limits;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::vector<std::thread> threads;
  // The guard keeps run() from returning while no work is pending; stop resets it.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;

  void accept() {
    // Each accepted socket is bound to a new strand, which becomes its Connection's executor.
    acceptor.async_accept(asio::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      // Once stop has closed the acceptor the loop ends; other accept errors are skipped and
      // accepting goes on.
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (!ec) std::make_shared<Connection>(std::move(socket), handler, limits)->start();
      accept();
    });
  }
};

HttpServer::HttpServer(Handler handler, ServerLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->limits = limits;
}

HttpServer::~HttpServer() { stop(); }

unsigned short HttpServer::bind(const std::string& address, unsigned short port) {
  beast::error_code ec;
  auto ip = asio::ip::make_address(address, ec);
  if (ec) throw std::runtime_error("\"" + address + "\" is not an IP address.");
  tcp::endpoint endpoint(ip, port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  // reuse_address lets a restarted server bind a port that still has connections in TIME_WAIT.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    throw std::runtime_error("Could not listen on " + address + ":" + std::to_string(port) + ": " +
                             ec.message());
  }
  // Reads the port back from the socket, so binding port 0 returns the port the system chose.
  return acceptor.local_endpoint().port();
}

void HttpServer::run() {
  impl_->work.emplace(impl_->ioc.get_executor());
  impl_->accept();
  // Runs at least one thread even when limits.threads is zero or negative.
  int threads = std::max(1, impl_->limits.threads);
  for (int i = 0; i < threads; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void HttpServer::wait_for_signal() {
  asio::io_context signals_ctx;
  asio::signal_set signals(signals_ctx, SIGINT, SIGTERM);
  // The wait is the only work on signals_ctx, so run() returns as soon as SIGINT or SIGTERM
  // arrives.
  signals.async_wait([](beast::error_code, int) {});
  signals_ctx.run();
  stop();
}

void HttpServer::stop() {
  if (!impl_) return;
  asio::post(impl_->ioc, [this] {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
  });
  // With the guard released and the context stopped, every run() returns and the joins below
  // finish; a second call, as from the destructor, finds no threads left to join.
  impl_->work.reset();
  impl_->ioc.stop();
  for (auto& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
  impl_->threads.clear();
}

}  // namespace orvelle::http
