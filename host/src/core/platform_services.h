// The small interfaces behind which each platform's code sits (GTK/X11/libsoup on Linux). The
// bridge and the window rules only talk to these, so another backend can be added beside the
// Linux one without touching them. Failures are reported by throwing std::runtime_error with a
// text a user can act on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvelle {

struct LogicalSize {
  int width;
  int height;
};

// One host window, addressed by its label.
class WindowHandle {
 public:
  virtual ~WindowHandle() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void center() = 0;
  virtual void set_focus() = 0;
  virtual void close() = 0;
  virtual void set_size(LogicalSize size) = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual LogicalSize inner_size() const = 0;
  virtual std::string title() const = 0;
  virtual double scale_factor() const = 0;
  // Hands an event object `{ "event": name, "payload": value }` (JSON text) to the page.
  virtual void deliver_event(const std::string& event_json) = 0;
};

class WindowDirectory {
 public:
  virtual ~WindowDirectory() = default;
  virtual WindowHandle* find(std::string_view label) = 0;
  virtual std::vector<std::string> labels() const = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void write_text(const std::string& text) = 0;
  // Copies a secret (a password, a one-time code, a card number): where the platform can, it is
  // marked so clipboard managers do not record it, and removed again after the time this device
  // chose unless something else was copied meanwhile. Platforms without either copy plain text.
  virtual void write_secret(const std::string& text) { write_text(text); }
  // Answers the clipboard's text, or nullopt when it holds none.
  virtual void read_text(std::function<void(std::optional<std::string>)> done) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open_url(const std::string& url) = 0;
  virtual void reveal_file(const std::string& path) = 0;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;
  std::string url;
  HttpHeaders headers;
  std::optional<std::string> body;  // raw bytes
};

struct HttpResponse {
  unsigned status = 0;
  HttpHeaders headers;
  std::string body;  // raw bytes
};

// A response, or the error text of a request that got none.
using HttpOutcome = std::variant<HttpResponse, std::string>;

inline constexpr std::string_view kRequestCancelled = "Request cancelled";

class HttpService {
 public:
  virtual ~HttpService() = default;
  // Starts a request; `done` runs exactly once, later, on the UI thread. `key` names the request
  // for cancel(); a cancelled request finishes with kRequestCancelled.
  virtual void send(const std::string& key, HttpRequest request,
                    std::function<void(HttpOutcome)> done) = 0;
  virtual void cancel(const std::string& key) = 0;
};

// A long-lived GET whose answer arrives in pieces (server-sent events).
struct StreamCallbacks {
  // Once: the status and headers (body empty) when they arrive, or the error text of a request
  // that got no answer.
  std::function<void(HttpOutcome head)> opened;
  // Each piece of the body as it arrives, after a successful `opened`.
  std::function<void(std::string_view piece)> piece;
  // Once, after a successful `opened`: the body ended (empty text) or broke off (its reason).
  std::function<void(std::string reason)> ended;
};

class StreamService {
 public:
  virtual ~StreamService() = default;
  // Callbacks run later, on the UI thread. `key` names the stream for close().
  virtual void open(const std::string& key, HttpRequest request, StreamCallbacks callbacks) = 0;
  // Ends the stream; none of its callbacks runs after this.
  virtual void close(const std::string& key) = 0;
};

}  // namespace orvelle
