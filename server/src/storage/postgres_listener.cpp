/*
 * Keeps a separate libpq connection subscribed with LISTEN to one channel and passes each notice's
 * payload to a callback from a background thread. The constructor connects and subscribes before
 * it starts that thread. run() reopens a lost connection with growing waits, while hear() blocks
 * in poll on both the socket and a self-pipe. The destructor sets the stop flag and writes to the
 * pipe so either wait returns, then joins the thread before closing the pipe the thread was
 * polling.
 */
#include "storage/postgres_listener.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace orvelle::storage {

namespace {

struct ConnectionDeleter {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using ConnectionPtr = std::unique_ptr<PGconn, ConnectionDeleter>;

std::string first_line(const char* text) {
  std::string out = text ? text : "";
  return out.substr(0, out.find('\n'));
}

class PostgresListening : public Database::Listening {
 public:
  PostgresListening(std::string url, std::string channel,
                    std::function<void(const std::string&)> on_notice)
      : url_(std::move(url)), channel_(std::move(channel)), on_notice_(std::move(on_notice)) {
    // Non-blocking so the destructor's one-byte write cannot block. The pipe is never drained, so
    // once written it stays readable and every later poll on it returns at once.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw StorageError("Could not make the pipe that stops the PostgreSQL listener");
    }
    std::string reason;
    connection_ = open(reason);
    if (!connection_) {
      ::close(wake_[0]);
      ::close(wake_[1]);
      throw UnavailableError("Could not listen for notices on PostgreSQL: " + reason);
    }
    // Started last, once the pipe and the first connection exist, because run() reaches both
    // through `this`.
    thread_ = std::thread([this] { run(); });
  }

  ~PostgresListening() override {
    stopping_ = true;
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(wake_[1], &byte, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

 private:
  ConnectionPtr open(std::string& reason) {
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"5", "orvelle-vault-service", url_.c_str(), nullptr};
    // The final 1 makes libpq expand `url_`, given as dbname, as a full connection URI; the other
    // two settings add a five-second connect timeout and the application name.
    ConnectionPtr c(PQconnectdbParams(keywords, values, 1));
    if (!c || PQstatus(c.get()) != CONNECTION_OK) {
      reason = c ? first_line(PQerrorMessage(c.get())) : "out of memory";
      return nullptr;
    }
    // Silences server notices, which libpq's default processor would print to standard error.
    PQsetNoticeProcessor(c.get(), [](void*, const char*) {}, nullptr);
    // Quoted as an identifier so the channel name is taken literally, case included.
    char* quoted = PQescapeIdentifier(c.get(), channel_.c_str(), channel_.size());
    std::string sql = std::string("LISTEN ") + (quoted ? quoted : "");
    PQfreemem(quoted);
    PGresult* r = PQexec(c.get(), sql.c_str());
    bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
      reason = first_line(PQerrorMessage(c.get()));
      return nullptr;
    }
    return c;
  }

  bool wait_stop_only(int timeout_ms) {
    pollfd fd{wake_[0], POLLIN, 0};
    ::poll(&fd, 1, timeout_ms);
    return !stopping_;
  }

  void run() {
    int backoff_ms = 250;
    while (!stopping_) {
      if (!connection_) {
        std::string reason;
        connection_ = open(reason);
        if (!connection_) {
          std::cerr << "notices: PostgreSQL listener cannot reconnect yet: " << reason << "\n";
          // Each failed attempt doubles the wait, from 500 ms up to the 4000 ms cap; a success
          // sets it back to 250.
          backoff_ms = std::min(backoff_ms * 2, 4000);
          if (!wait_stop_only(backoff_ms)) return;
          continue;
        }
        backoff_ms = 250;
        // Whatever was sent while the connection was down is lost.
        on_notice_("");
      }
      hear();
    }
  }

  // Hands on notices until the connection breaks or the listener stops.
  void hear() {
    PGconn* c = connection_.get();
    while (!stopping_) {
      pollfd fds[2] = {{PQsocket(c), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      ::poll(fds, 2, -1);
      if (stopping_) return;
      // Nothing came on the socket (the pipe fired, or poll was interrupted), so wait again.
      // POLLERR and POLLHUP fall through so that PQconsumeInput notices a broken socket.
      if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
      if (!PQconsumeInput(c) || PQstatus(c) != CONNECTION_OK) {
        std::cerr << "notices: PostgreSQL listener lost its connection: "
                  << first_line(PQerrorMessage(c)) << "\n";
        // Dropping the connection makes run() open a new one and report the gap with an empty
        // payload.
        connection_.reset();
        return;
      }
      while (PGnotify* n = PQnotifies(c)) {
        std::string payload = n->extra ? n->extra : "";
        PQfreemem(n);
        // Empty payloads are skipped, so an empty string reaching the callback means only that a
        // reconnect happened.
        if (!payload.empty()) on_notice_(payload);
      }
    }
  }

  std::string url_;
  std::string channel_;
  std::function<void(const std::string&)> on_notice_;
  ConnectionPtr connection_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Database::Listening> listen_postgres(
    const std::string& url, const std::string& channel,
    std::function<void(const std::string&)> on_notice) {
  return std::make_unique<PostgresListening>(url, channel, std::move(on_notice));
}

}  // namespace orvelle::storage
