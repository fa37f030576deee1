// Reads a server-sent event stream (text/event-stream) as it arrives, in pieces of any size.
// Lines end in CRLF, LF or CR; `data` lines of one event are joined with a line feed; a blank
// line ends the event; comments (":") and unknown fields are skipped; an event without data is
// not delivered.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

struct StreamEvent {
  std::string event = "message";
  std::string data;
  std::string id;

  bool operator==(const StreamEvent&) const = default;
};

class EventStreamParser {
 public:
  // An event or line longer than this is a fault of the sender: feed() answers nullopt and the
  // stream must be closed, rather than the host holding ever more of it.
  static constexpr std::size_t kMaxEventBytes = 64 * 1024;

  // The events completed by `bytes`, or nullopt when the stream broke the size rule.
  std::optional<std::vector<StreamEvent>> feed(std::string_view bytes);

 private:
  void take_line(std::string_view line, std::vector<StreamEvent>& out);

  std::string line_;
  bool after_cr_ = false;  // the last piece ended in CR: an LF at the start of the next is its pair
  bool started_ = false;   // a byte-order mark at the very start is dropped
  StreamEvent event_;
  bool has_data_ = false;
  std::string last_id_;
};

}  // namespace orvelle
