/*
 * Turns a page's bridge message, given as JSON text or a parsed value, into exactly one reply.
 * handle parses the message and wraps the reply callback so only the first answer gets through.
 * route checks the object and its "op" field, checks the sender's grant for most ops, and branches
 * to the command registry, event bus, HTTP and stream services, clipboard, opener, deep links or
 * window handles. The field readers throw BadMessage on malformed input, and any exception leaving
 * route becomes a failure reply carrying its text. HTTP requests in flight are keyed by sender and
 * request id, so a window's requests can be cancelled when it goes away.
 */
#include "core/bridge_dispatcher.h"


#include <cmath>
#include <memory>
#include <stdexcept>

#include "core/app_identity.h"
#include "core/base64.h"
#include "core/utf8.h"

namespace orvelle {
namespace {

using nlohmann::json;

// A message the host cannot read. Its text goes to the page unchanged.
class BadMessage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The thrown text names the field and what it needed, for example: field "op" must be a string.
[[noreturn]] void bad_field(std::string_view name, std::string_view expected) {
  throw BadMessage("Invalid bridge message: field \"" + std::string(name) + "\" must be " +
                   std::string(expected));
}

// Returns a reference into the message, so the result lives only as long as the message does. A
// missing or non-string field throws.
const std::string& string_field(const json& message, std::string_view name) {
  auto it = message.find(name);
  if (it == message.end() || !it->is_string()) bad_field(name, "a string");
  return it->get_ref<const std::string&>();
}

// Absent and null both mean "not given".
const json* optional_field(const json& message, std::string_view name) {
  auto it = message.find(name);
  return (it == message.end() || it->is_null()) ? nullptr : &*it;
}

std::optional<std::string> optional_string(const json& message, std::string_view name) {
  const json* value = optional_field(message, name);
  if (!value) return std::nullopt;
  if (!value->is_string()) bad_field(name, "a string");
  return value->get<std::string>();
}

// Accepts any finite JSON number from 1 to 100000 and rounds it to the nearest integer. For
// example, 640.4 gives 640, while 0.9 and 100000.4 are refused because the range is checked before
// rounding.
int size_field(const json& message, std::string_view name) {
  auto it = message.find(name);
  if (it == message.end() || !it->is_number()) bad_field(name, "a number");
  const double value = it->get<double>();
  if (!std::isfinite(value) || value < 1 || value > 100000) bad_field(name, "between 1 and 100000");
  return static_cast<int>(std::lround(value));
}

// RFC 9110 token characters, for methods and header names.
bool is_token(std::string_view text) {
  // An empty string is not a token, so an empty method or header name is refused.
  if (text.empty()) return false;
  for (unsigned char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// The view is built with an explicit length of three so that the NUL byte is part of the set. A
// plain string literal would end at the NUL and search only for CR and LF.
bool is_header_value(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Absent or null gives no headers. Otherwise each element must be a two-string array with a token
// name and a value without line breaks. Order and duplicate names are kept as given.
HttpHeaders headers_field(const json& message) {
  HttpHeaders headers;
  const json* list = optional_field(message, "headers");
  if (!list) return headers;
  if (!list->is_array()) bad_field("headers", "a list of [name, value] pairs");
  for (const auto& pair : *list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      bad_field("headers", "a list of [name, value] pairs");
    const auto& name = pair[0].get_ref<const std::string&>();
    const auto& value = pair[1].get_ref<const std::string&>();
    if (!is_token(name)) throw BadMessage("Invalid HTTP header name \"" + name + "\"");
    if (!is_header_value(value))
      throw BadMessage("Invalid value for HTTP header \"" + name +
                       "\": line breaks are not allowed");
    headers.emplace_back(name, value);
  }
  return headers;
}

// Interim and empty answers carry no body; neither does any answer to HEAD.
bool carries_body(unsigned status, std::string_view method) {
  // An answer to HEAD never carries a body, even with status 200.
  if (method == "HEAD") return false;
  return !(status == 101 || status == 103 || status == 204 || status == 205 || status == 304);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The media type of the first Content-Type header, lower-cased, without parameters or spaces.
std::string media_type(const HttpHeaders& headers) {
  // Header names are compared case-insensitively, and only the first Content-Type counts. For
  // example, "Text/HTML; charset=UTF-8" yields "text/html".
  for (const auto& [name, value] : headers) {
    std::string lowered;
    for (char c : name) lowered += ascii_lower(c);
    if (lowered != "content-type") continue;
    std::string type;
    for (char c : value) {
      if (c == ';') break;
      if (c != ' ' && c != '\t') type += ascii_lower(c);
    }
    return type;
  }
  return {};
}

// Text and JSON bodies travel to the page as a string (a third of base64's size and no decoding
// in the page); anything else, and a "text" body that is not valid UTF-8, travels as base64.
bool travels_as_text(const HttpHeaders& headers, const std::string& body) {
  const std::string type = media_type(headers);
  // Matches types such as "application/problem+json" but not "application/octet-stream". A
  // "text/plain" body that is not valid UTF-8 still goes as base64.
  const bool textual = type.starts_with("text/") || type == "application/json" ||
                       (type.starts_with("application/") && type.ends_with("+json"));
  return textual && is_valid_utf8(body);
}

json encode_headers(const HttpHeaders& headers) {
  json list = json::array();
  for (const auto& [name, value] : headers) list.push_back(json::array({name, value}));
  return list;
}

// The newline between sender and id is the prefix that forget_window matches on, so the same id
// from two windows gives two different keys.
std::string http_key(std::string_view sender, std::string_view request_id) {
  return std::string(sender) + '\n' + std::string(request_id);
}

}  // namespace

void BridgeDispatcher::handle(std::string_view sender, const std::string& message_json,
                              ReplyFn reply) {
  // Parsing does not throw here; malformed text is answered with a failure straight away.
  json message = json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) {
    reply(BridgeReply::failure("Invalid bridge message: not JSON"));
    return;
  }
  handle(sender, message, std::move(reply));
}

void BridgeDispatcher::handle(std::string_view sender, const json& message, ReplyFn reply) {
  // Whatever happens below, the page gets one answer and only one.
  auto answered = std::make_shared<bool>(false);
  // The flag lives in a shared_ptr, so every copy of once shares it, including copies kept by
  // asynchronous callbacks. If route replies and then throws, the catch below reaches only a
  // closed gate.
  ReplyFn once = [answered, reply = std::move(reply)](BridgeReply r) {
    if (*answered) return;
    *answered = true;
    reply(std::move(r));
  };
  try {
    route(std::string(sender), message, once);
  } catch (const std::exception& e) {
    once(BridgeReply::failure(e.what()));
  }
}

void BridgeDispatcher::route(const std::string& sender, const json& message, const ReplyFn& reply) {
  // Everything below reads named fields, so an array or scalar message is refused first.
  if (!message.is_object()) throw BadMessage("Invalid bridge message: expected an object");
  const std::string& op = string_field(message, "op");
  const auto& p = s_.permissions;

  if (op == "invoke") {
    // Host commands are open to every window; they are not limited by the capability.
    const std::string& command = string_field(message, "command");
    // Absent or null args become an empty object. Any other non-object is refused before the
    // registry sees it.
    json args = json::object();
    if (const json* given = optional_field(message, "args")) {
      if (!given->is_object()) bad_field("args", "an object");
      args = *given;
    }
    // The registry may answer now or later, and its ok flag selects a success or failure reply.
    s_.commands.dispatch_async(command, std::move(args), [reply](CommandReply result) {
      reply(result.ok ? BridgeReply::success(std::move(result.value))
                      : BridgeReply::failure(std::move(result.error)));
    });
  } else if (op == "hello") {
    p.require(sender, Grant::ShellBasics);
    reply(BridgeReply::success(hello(sender)));
  } else if (op == "emit") {
    p.require(sender, Grant::ShellBasics);
    reply(BridgeReply::success(emit(sender, message)));
  } else if (op == "http_send") {
    http_send(sender, message, reply);
  } else if (op == "http_cancel") {
    reply(BridgeReply::success(http_cancel(sender, message)));
  } else if (op == "stream_open") {
    stream_open(sender, message, reply);
  } else if (op == "stream_close") {
    // Closing a stream needs the same Http grant as the HTTP ops.
    p.require(sender, Grant::Http);
    streams_.close(sender, string_field(message, "streamId"));
    reply(BridgeReply::success(nullptr));
  } else if (op == "clipboard_write_text") {
    p.require(sender, Grant::ClipboardWriteText);
    // secret is optional. Only true routes the text to write_secret, while absent, null or false
    // use write_text. Any other type is refused.
    const json* secret = optional_field(message, "secret");
    if (secret && !secret->is_boolean()) bad_field("secret", "a boolean");
    if (secret && secret->get<bool>())
      s_.clipboard.write_secret(string_field(message, "text"));
    else
      s_.clipboard.write_text(string_field(message, "text"));
    reply(BridgeReply::success(nullptr));
  } else if (op == "clipboard_read_text") {
    p.require(sender, Grant::ClipboardReadText);
    // The reply is sent from read_text's callback, with JSON null when the clipboard gives no
    // text.
    s_.clipboard.read_text([reply](std::optional<std::string> text) {
      reply(BridgeReply::success(text ? json(*text) : json(nullptr)));
    });
  } else if (op == "open_url") {
    const std::string& url = string_field(message, "url");
    // open_url is checked against the URL itself rather than a grant name.
    p.require_open_url(sender, url);
    s_.opener.open_url(url);
    reply(BridgeReply::success(nullptr));
  } else if (op == "reveal_file") {
    p.require(sender, Grant::RevealFile);
    s_.opener.reveal_file(string_field(message, "path"));
    reply(BridgeReply::success(nullptr));
  } else if (op == "deep_links_current") {
    p.require(sender, Grant::DeepLinksCurrent);
    auto links = s_.deep_links.take_start_links();
    // A missing result is sent to the page as null.
    reply(BridgeReply::success(links ? json(*links) : json(nullptr)));
  } else if (op == "window") {
    reply(BridgeReply::success(window(sender, message)));
  } else {
    // Any op not matched above is refused with its name in the text.
    throw BadMessage("Invalid bridge message: unknown op \"" + op + "\"");
  }
}

json BridgeDispatcher::hello(const std::string& sender) const {
  return {{"label", sender},
          {"apiUrl", s_.settings.api_url},
          {"websiteUrl", s_.settings.website_url},
          {"breachUrl", s_.settings.breach_url},
          {"productName", identity::kProductName},
          {"version", identity::kVersion},
          {"identifier", identity::kIdentifier}};
}

json BridgeDispatcher::emit(const std::string&, const json& message) {
  const std::string& event = string_field(message, "event");
  // The event name must be non-empty. The payload defaults to null, and the target is an optional
  // string passed on to the event bus.
  if (event.empty()) bad_field("event", "a non-empty string");
  const json* payload = optional_field(message, "payload");
  s_.events.emit(event, payload ? *payload : json(nullptr), optional_string(message, "target"));
  return nullptr;
}

void BridgeDispatcher::http_send(const std::string& sender, const json& message,
                                 const ReplyFn& reply) {
  const std::string& request_id = string_field(message, "requestId");
  HttpRequest request;
  request.method = string_field(message, "method");
  // Checks run in order: request id, method, URL permission, headers, body. The first failure is
  // the one the page sees.
  if (!is_token(request.method)) throw BadMessage("Invalid HTTP method \"" + request.method + "\"");
  request.url = string_field(message, "url");
  s_.permissions.require_http_url(sender, request.url);
  request.headers = headers_field(message);
  if (auto body = optional_string(message, "body")) {
    // The body arrives as base64 and is decoded strictly, so non-canonical text is refused rather
    // than repaired.
    request.body = base64_decode(*body);
    if (!request.body) bad_field("body", "standard base64");
  }
  const std::string key = http_key(sender, request_id);
  // A second request with the same id from the same window is refused while the first is pending.
  // Another window may reuse the id.
  if (!http_in_flight_.insert(key).second)
    throw BadMessage("HTTP request \"" + request_id + "\" is already in flight");

  // The method is copied out because request is moved into send below, while done still needs it
  // for carries_body.
  const std::string method = request.method;
  auto done = [this, key, method, reply](HttpOutcome outcome) {
    // The key is erased before replying, so the page may reuse the id as soon as it gets the
    // answer. A string outcome is a transport error and becomes a failure reply.
    http_in_flight_.erase(key);
    if (auto* error = std::get_if<std::string>(&outcome)) {
      reply(BridgeReply::failure(*error));
      return;
    }
    auto& response = std::get<HttpResponse>(outcome);
    json answer{{"status", response.status}, {"headers", encode_headers(response.headers)}};
    // A 204 or HEAD answer carries only status and headers. Other answers add either "text" or
    // base64 "body", never both.
    if (carries_body(response.status, method)) {
      if (travels_as_text(response.headers, response.body))
        answer["text"] = std::move(response.body);
      else
        answer["body"] = base64_encode(response.body);
    }
    reply(BridgeReply::success(std::move(answer)));
  };
  try {
    // If send throws, the request never started. The key is freed, and the exception reaches
    // handle, which turns it into a failure reply.
    s_.http.send(key, std::move(request), std::move(done));
  } catch (...) {
    http_in_flight_.erase(key);  // never started: the id is free again
    throw;
  }
}

json BridgeDispatcher::http_cancel(const std::string& sender, const json& message) {
  s_.permissions.require(sender, Grant::Http);
  // Cancel is forwarded only for a key still in flight, so a late or unknown id costs nothing.
  const std::string key = http_key(sender, string_field(message, "requestId"));
  // Cancelling a request that already finished (or never existed) is not an error.
  if (http_in_flight_.count(key)) s_.http.cancel(key);
  return nullptr;
}

void BridgeDispatcher::stream_open(const std::string& sender, const json& message,
                                   const ReplyFn& reply) {
  const std::string& stream_id = string_field(message, "streamId");
  HttpRequest request;
  // Streams are always GET and pass the same URL permission and header checks as http_send.
  request.method = "GET";
  request.url = string_field(message, "url");
  s_.permissions.require_http_url(sender, request.url);
  request.headers = headers_field(message);
  try {
    streams_.open(sender, stream_id, std::move(request),
                  [reply](bool ok, json value, std::string error) {
                    reply(ok ? BridgeReply::success(std::move(value))
                             : BridgeReply::failure(std::move(error)));
                  });
  } catch (const std::invalid_argument& e) {
    // An invalid_argument from the stream registry is rethrown as BadMessage, so its text reaches
    // the page as the failure.
    throw BadMessage(e.what());
  }
}

void BridgeDispatcher::forget_window(std::string_view label) {
  // Streams are dropped by the stream registry, while HTTP requests are cancelled through the
  // service. Their keys leave http_in_flight_ only through each request's done callback.
  streams_.forget_window(label);
  const std::string prefix = std::string(label) + '\n';
  // Keys are copied out first so the loop never walks http_in_flight_ while a cancel that
  // completes its request at once erases from it.
  std::vector<std::string> keys;
  for (const auto& key : http_in_flight_)
    if (key.starts_with(prefix)) keys.push_back(key);
  for (const auto& key : keys) s_.http.cancel(key);
}

json BridgeDispatcher::window(const std::string& sender, const json& message) {
  const std::string& action = string_field(message, "action");
  // Without a label, the action targets the sender's own window.
  const std::string label = optional_string(message, "label").value_or(sender);

  // Queries need ShellBasics and controls need WindowControl. An unknown action is refused before
  // any window is looked up.
  static const std::set<std::string, std::less<>> kQueries{"is_visible", "is_focused", "inner_size",
                                                           "title", "scale_factor"};
  static const std::set<std::string, std::less<>> kControls{"show",      "hide",  "center",
                                                            "set_focus", "close", "set_size"};
  if (kQueries.count(action)) {
    s_.permissions.require(sender, Grant::ShellBasics);
  } else if (kControls.count(action)) {
    s_.permissions.require(sender, Grant::WindowControl);
  } else {
    throw BadMessage("Invalid bridge message: unknown window action \"" + action + "\"");
  }

  WindowHandle* target = s_.windows.find(label);
  // A label naming no window is a runtime error, which handle turns into a failure reply.
  if (!target) throw std::runtime_error("There is no window labelled \"" + label + "\"");

  if (action == "is_visible") return target->is_visible();
  if (action == "is_focused") return target->is_focused();
  if (action == "title") return target->title();
  if (action == "scale_factor") return target->scale_factor();
  if (action == "inner_size") {
    const LogicalSize size = target->inner_size();
    return {{"width", size.width}, {"height", size.height}};
  }
  if (action == "set_size") {
    // Width is read before height, and each must round to 1 to 100000 before set_size is called.
    const LogicalSize size{size_field(message, "width"), size_field(message, "height")};
    target->set_size(size);
  } else if (action == "show") {
    target->show();
  } else if (action == "hide") {
    target->hide();
  } else if (action == "center") {
    target->center();
  } else if (action == "set_focus") {
    target->set_focus();
  } else if (action == "close") {
    target->close();
  }
  // Control actions return null once the handle has been called; query actions have already
  // returned their value above.
  return nullptr;
}

}  // namespace orvelle
