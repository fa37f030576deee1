// One open `GET /api/vault/events` answer: the account's vault revision now, again whenever it
// moves or an organization item the account sees changes, a keep-alive comment when nothing was
// sent for a while, and the end once the session behind the token has ended. It holds no thread
// and no database connection between these moments.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "http/event_stream.h"
#include "service/context.h"
#include "service/events/event_hub.h"

namespace orvelle::events {

class VaultStream : public http::StreamBody,
                    public Watcher,
                    public std::enable_shared_from_this<VaultStream> {
 public:
  VaultStream(Context& ctx, EventHub& hub, Caller caller);
  ~VaultStream() override;

  void start(const std::shared_ptr<http::StreamSink>& sink) override;
  void stop() override;
  void notice(Change change) override;

 private:
  // On the sink's executor: the session, then the vault revision, read afresh.
  void look();
  void arm_keep_alive();
  void on_keep_alive();
  void send(std::string text);

  Context& ctx_;
  EventHub& hub_;
  Caller caller_;

  std::mutex mutex_;  // guards what notice() touches from other threads
  std::weak_ptr<http::StreamSink> sink_;
  std::optional<boost::asio::any_io_executor> executor_;
  bool look_queued_ = false;
  bool must_send_ = true;  // the first event always goes out
  bool stopped_ = false;

  // Touched only on the executor.
  std::optional<boost::asio::steady_timer> keep_alive_;
  std::optional<std::int64_t> sent_revision_;
  std::chrono::steady_clock::time_point last_sent_;
};

}  // namespace orvelle::events
