// libFuzzer target: a page's bridge message. The text goes through the strict JSON reader (which
// may only refuse with a DecodeError, and whatever it accepts must read the same with the lenient
// parser) and then through the dispatcher over in-memory windows, clipboard, opener, HTTP and
// event streams, which must answer every message exactly once and never crash.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "core/bridge_dispatcher.h"
#include "fake_windows.h"
#include "session/strict_json.h"

namespace {

using namespace orvelle;
using nlohmann::json;

void require(bool condition) {
  if (!condition) std::abort();
}

struct MemoryClipboard : Clipboard {
  std::optional<std::string> text;
  void write_text(const std::string& t) override { text = t; }
  void read_text(std::function<void(std::optional<std::string>)> done) override { done(text); }
};

struct RefusingOpener : UrlOpener {
  void open_url(const std::string&) override {}
  void reveal_file(const std::string& path) override {
    if (path.empty() || path[0] != '/') throw std::runtime_error("the path must be absolute");
  }
};

// Answers at once with the request's own headers and body, so the answer's encoding (text or
// base64, by media type and UTF-8 validity) is driven by the input too.
struct EchoHttp : HttpService {
  void send(const std::string&, HttpRequest request,
            std::function<void(HttpOutcome)> done) override {
    if (request.url.find("refuse") != std::string::npos)
      throw std::runtime_error("Invalid URL \"" + request.url + "\"");
    if (request.url.find("fail") != std::string::npos) return done(std::string("unreachable"));
    done(HttpResponse{request.body ? 200u : 204u, request.headers, request.body.value_or("")});
  }
  void cancel(const std::string&) override {}
};

// Opens each stream at once and sends the stream id back as its body, cut in two, so the
// event-stream reader gets text the fuzzer chose; then the stream ends.
struct EchoStreams : StreamService {
  void open(const std::string& key, HttpRequest request, StreamCallbacks callbacks) override {
    const std::string body = key.substr(key.find('\n') + 1);
    const unsigned status = request.url.find("missing") != std::string::npos ? 404 : 200;
    callbacks.opened(HttpResponse{status, {{"Content-Type", "text/event-stream"}}, ""});
    if (status != 200 || closed.count(key)) return;
    callbacks.piece(std::string_view(body).substr(0, body.size() / 2));
    if (closed.count(key)) return;
    callbacks.piece(std::string_view(body).substr(body.size() / 2));
    if (!closed.count(key)) callbacks.ended("");
  }
  void close(const std::string& key) override { closed.insert(key); }
  std::set<std::string> closed;
};

struct Bridge {
  CommandRegistry commands;
  PermissionManifest permissions{{desktop_capability()}};
  Settings settings{"http://api.test/api", "http://web.test", "http://breach.test"};
  DeepLinks deep_links;
  testing::FakeWindows windows;
  EventBus events{windows};
  MemoryClipboard clipboard;
  RefusingOpener opener;
  EchoHttp http;
  EchoStreams streams;
  BridgeDispatcher dispatcher{{commands, permissions, settings, deep_links, events, windows,
                               clipboard, opener, http, streams}};

  Bridge() {
    windows.add("main");
    windows.add("quicksearch");
    deep_links.open({"orvelle://open/item"});
    commands.add("echo", [](const json& args) { return args; });
    commands.add("fail", [](const json&) -> json { throw CommandError("no"); });
    commands.add_async("later", [](json args, CommandDone done) { done({true, args, {}}); });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const json strict = strict_json::parse(text);
    const json lenient = json::parse(text, nullptr, false);
    require(!lenient.is_discarded() && lenient == strict);
  } catch (const strict_json::DecodeError& error) {
    require(*error.what() != '\0');
  }

  Bridge bridge;  // fresh per input: no state carries over between runs
  int replies = 0;
  bridge.dispatcher.handle(size % 2 ? "main" : "quicksearch", text, [&](BridgeReply reply) {
    ++replies;
    if (reply.ok) reply.value.dump();  // what goes back to the page must serialise
    else require(!reply.error.empty());
  });
  require(replies == 1);
  return 0;
}
