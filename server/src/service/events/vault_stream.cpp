#include "service/events/vault_stream.h"

#include <boost/asio/post.hpp>
#include <iostream>
#include <utility>

#include "service/sessions/session_expiry.h"

namespace orvelle::events {

VaultStream::VaultStream(Context& ctx, EventHub& hub, Caller caller)
    : ctx_(ctx), hub_(hub), caller_(std::move(caller)) {}

VaultStream::~VaultStream() { hub_.remove(caller_.user_id, this); }

void VaultStream::start(const std::shared_ptr<http::StreamSink>& sink) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    sink_ = sink;
    executor_ = sink->executor();
    look_queued_ = true;
  }
  keep_alive_.emplace(sink->executor());
  last_sent_ = std::chrono::steady_clock::now();
  arm_keep_alive();
  look();
}

void VaultStream::stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    sink_.reset();
  }
  if (keep_alive_) keep_alive_->cancel();
  hub_.remove(caller_.user_id, this);
}

void VaultStream::notice(Change change) {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  // An organization item changes no vault revision, and a gap may have hidden one: either way
  // the client hears of it even when the revision reads the same.
  if (change == Change::items || change == Change::anything) must_send_ = true;
  if (!executor_ || look_queued_) return;  // start() or the queued look reads it all anyway
  look_queued_ = true;
  boost::asio::post(*executor_, [self = shared_from_this()] { self->look(); });
}

void VaultStream::look() {
  bool must_send = false;
  std::shared_ptr<http::StreamSink> sink;
  {
    std::lock_guard lock(mutex_);
    look_queued_ = false;
    if (stopped_) return;
    sink = sink_.lock();
    if (!sink) return;
    must_send = std::exchange(must_send_, false);
  }
  std::int64_t revision = 0;
  try {
    auto row = ctx_.db.query_one(
        "SELECT s.ended_at, s.last_active_at, u.vault_revision FROM sessions s JOIN users u ON "
        "u.id = s.user_id WHERE s.id = ?",
        {caller_.session_id});
    if (!row || !row->is_null(0) || session_lapsed(ctx_, row->text(1))) {
      sink->end();
      return;
    }
    revision = row->integer(2);
  } catch (const std::exception& e) {
    // The database out of reach: the stream stays, and the next notice or keep-alive looks again.
    std::cerr << "event stream: could not read the vault revision: " << e.what() << "\n";
    std::lock_guard lock(mutex_);
    must_send_ = must_send_ || must_send;
    return;
  }
  if (!must_send && sent_revision_ == revision) return;
  sent_revision_ = revision;
  send("event: vault\ndata: {\"vault_revision\": " + std::to_string(revision) + "}\n\n");
}

void VaultStream::send(std::string text) {
  auto sink = sink_.lock();
  if (!sink) return;
  last_sent_ = std::chrono::steady_clock::now();
  sink->write(std::move(text));
}

void VaultStream::arm_keep_alive() {
  keep_alive_->expires_at(last_sent_ + ctx_.config.event_keep_alive);
  keep_alive_->async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
    if (!ec) self->on_keep_alive();
  });
}

void VaultStream::on_keep_alive() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
  }
  if (std::chrono::steady_clock::now() - last_sent_ >= ctx_.config.event_keep_alive) {
    send(": keep-alive\n\n");
  }
  // Also catches a session that lapsed unused, which no notice announces.
  notice(Change::sessions);
  arm_keep_alive();
}

}  // namespace orvelle::events
