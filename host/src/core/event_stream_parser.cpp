/*
 * `feed` cuts incoming bytes into lines across calls. It keeps a partial line in `line_` and hands
 * each whole line to `take_line`, which builds the pending event and releases it on a blank line.
 */
#include "core/event_stream_parser.h"

namespace orvelle {

std::optional<std::vector<StreamEvent>> EventStreamParser::feed(std::string_view bytes) {
  std::vector<StreamEvent> out;
  if (!started_ && !bytes.empty()) {
    started_ = true;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  }
  for (char c : bytes) {
    // This catches a CRLF split across two pieces.
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      take_line(line_, out);
      line_.clear();
      continue;
    }
    line_ += c;
    // The limit counts the open line plus the data gathered so far, so a 60 KiB data block
    // followed by a 5 KiB line exceeds it.
    if (line_.size() + event_.data.size() > kMaxEventBytes) return std::nullopt;
  }
  return out;
}

void EventStreamParser::take_line(std::string_view line, std::vector<StreamEvent>& out) {
  if (line.empty()) {
    if (has_data_) {
      // `last_id_` persists, so an event without its own `id` reuses the previous one.
      event_.id = last_id_;
      out.push_back(std::move(event_));
    }
    // Resetting also sets the event name back to "message".
    event_ = {};
    has_data_ = false;
    return;
  }
  if (line.front() == ':') return;
  const std::size_t colon = line.find(':');
  const std::string_view name = line.substr(0, colon);
  // A line with no colon is a field name with an empty value.
  std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (name == "data") {
    if (has_data_) event_.data += '\n';
    event_.data += value;
    has_data_ = true;
  } else if (name == "event") {
    event_.event = value.empty() ? "message" : std::string(value);
  } else if (name == "id" && value.find('\0') == std::string_view::npos) {
    last_id_ = value;
  }
}

}  // namespace orvelle
