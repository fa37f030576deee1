// HTTP/1.1 over Boost.Beast on a small thread pool, with limits on header size, body size and the
// time a client may take to send a request. Oversized requests get a 413 with a message.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/request.h"
#include "http/response.h"

namespace orvelle::http {

struct ServerLimits {
  std::size_t body_bytes = 8 * 1024 * 1024;
  std::size_t header_bytes = 16 * 1024;
  std::chrono::milliseconds read_timeout{30000};
  int threads = 4;
};

class HttpServer {
 public:
  using Handler = std::function<Response(Request&)>;

  HttpServer(Handler handler, ServerLimits limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the listening socket; answers the bound port (useful with port 0). Throws
  // std::runtime_error with a readable text when the address cannot be bound.
  unsigned short bind(const std::string& address, unsigned short port);
  // Starts accepting on the thread pool.
  void run();
  unsigned short start(const std::string& address, unsigned short port) {
    auto bound = bind(address, port);
    run();
    return bound;
  }
  // Blocks until SIGINT or SIGTERM arrives, then stops.
  void wait_for_signal();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvelle::http
