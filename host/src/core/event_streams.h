// Server-sent event streams the pages ask the host to hold, so a page hears of changes on the
// service without asking: the pages reach the network only through the host.
//
//   stream_open  { streamId, url, headers } → { status, headers } once the answer's head arrives
//   stream_close { streamId }               → null
//
// Each event of the stream reaches the window that opened it as `stream-event`
// `{ streamId, event, data, id }`; a stream that ends by itself (the service closed it, the
// network broke, an event over 64 KB) is told once as `stream-ended` `{ streamId, reason }`.
// A stream whose answer is not a 2xx is closed at once: the page learns the status and keeps to
// its own polling. Streams of a window end when its page goes away.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/event_bus.h"
#include "core/event_stream_parser.h"
#include "core/platform_services.h"

namespace orvelle {

inline constexpr std::string_view kStreamEvent = "stream-event";
inline constexpr std::string_view kStreamEndedEvent = "stream-ended";

class EventStreams {
 public:
  using Reply = std::function<void(bool ok, nlohmann::json value, std::string error)>;

  EventStreams(StreamService& service, EventBus& events) : service_(service), events_(events) {}

  // `request` was checked by the caller (scope, method, headers); `stream_id` is the page's own.
  void open(const std::string& sender, const std::string& stream_id, HttpRequest request,
            Reply reply);
  void close(const std::string& sender, const std::string& stream_id);
  void forget_window(std::string_view label);

 private:
  struct Open {
    std::string sender;
    std::string stream_id;
    EventStreamParser parser;
  };
  void piece(const std::string& key, std::string_view bytes);
  void ended(const std::string& key, const std::string& reason);
  void close_key(const std::string& key);

  StreamService& service_;
  EventBus& events_;
  std::map<std::string, Open> open_;  // keys: sender label, '\n', the page's stream id
};

}  // namespace orvelle
