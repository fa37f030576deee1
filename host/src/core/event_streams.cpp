/*
 * Keeps the streams the pages opened in a table keyed by sender label and page stream id, and
 * drives each one through the stream service. The service callbacks look up their entry by key and
 * do nothing once it is gone. close_key is the only path that also tells the service to stop. Each
 * piece of a stream passes through its entry's parser and reaches the sender as bus events.
 */
#include "core/event_streams.h"

#include <stdexcept>
#include <vector>

namespace orvelle {
namespace {

using nlohmann::json;

// A JSON array of [name, value] pairs rather than an object, so repeated header names and their
// order both survive.
json encode_headers(const HttpHeaders& headers) {
  json list = json::array();
  for (const auto& [name, value] : headers) list.push_back({name, value});
  return list;
}

}  // namespace

void EventStreams::open(const std::string& sender, const std::string& stream_id,
                        HttpRequest request, Reply reply) {
  // The newline joins sender and id, so two windows using the same stream id stay apart.
  const std::string key = sender + '\n' + stream_id;
  if (open_.count(key)) throw std::invalid_argument("Stream \"" + stream_id + "\" is already open");
  // The entry is inserted before the service starts, so the callbacks can find it; it is erased
  // again if service_.open throws.
  open_[key] = {sender, stream_id, {}};
  StreamCallbacks callbacks;
  callbacks.opened = [this, key, reply](HttpOutcome head) {
    if (auto* error = std::get_if<std::string>(&head)) {
      open_.erase(key);
      reply(false, nullptr, *error);
      return;
    }
    const auto& response = std::get<HttpResponse>(head);
    // A non-2xx answer, say 404, is closed at once but still replied as success with its status,
    // so the page learns what it got.
    if (response.status < 200 || response.status > 299) close_key(key);
    reply(true, {{"status", response.status}, {"headers", encode_headers(response.headers)}}, {});
  };
  callbacks.piece = [this, key](std::string_view bytes) { piece(key, bytes); };
  callbacks.ended = [this, key](std::string reason) { ended(key, reason); };
  try {
    service_.open(key, std::move(request), std::move(callbacks));
  } catch (...) {
    open_.erase(key);
    throw;
  }
}

void EventStreams::close(const std::string& sender, const std::string& stream_id) {
  close_key(sender + '\n' + stream_id);
}

void EventStreams::close_key(const std::string& key) {
  // Closing a stream that already ended is not an error.
  if (open_.erase(key)) service_.close(key);
}

void EventStreams::forget_window(std::string_view label) {
  const std::string prefix = std::string(label) + '\n';
  // Keys are gathered first because close_key erases from open_, which would break iteration over
  // it.
  std::vector<std::string> keys;
  for (const auto& [key, stream] : open_)
    if (key.starts_with(prefix)) keys.push_back(key);
  for (const auto& key : keys) close_key(key);
}

void EventStreams::piece(const std::string& key, std::string_view bytes) {
  auto it = open_.find(key);
  if (it == open_.end()) return;
  const auto events = it->second.parser.feed(bytes);
  if (!events) {
    // These are copied before close_key erases the entry they live in.
    const std::string sender = it->second.sender, stream_id = it->second.stream_id;
    close_key(key);
    try {
      events_.emit(kStreamEndedEvent,
                   {{"streamId", stream_id}, {"reason", "The service sent an event over 64 KB."}},
                   sender);
    } catch (const std::exception&) {
      // the window is gone; so is its page
    }
    return;
  }
  for (const StreamEvent& event : *events) {
    try {
      events_.emit(kStreamEvent,
                   {{"streamId", it->second.stream_id},
                    {"event", event.event},
                    {"data", event.data},
                    {"id", event.id}},
                   it->second.sender);
    } catch (const std::exception&) {
      // A window that cannot take the event gets no stream-ended either; the stream is only
      // closed.
      close_key(key);
      return;
    }
  }
}

void EventStreams::ended(const std::string& key, const std::string& reason) {
  auto it = open_.find(key);
  if (it == open_.end()) return;
  const std::string sender = it->second.sender, stream_id = it->second.stream_id;
  // The service already ended this stream, so the entry is dropped without calling service_.close.
  open_.erase(it);
  try {
    events_.emit(kStreamEndedEvent,
                 {{"streamId", stream_id},
                  {"reason", reason.empty() ? "The service ended the stream." : reason}},
                 sender);
  } catch (const std::exception&) {
  }
}

}  // namespace orvelle
