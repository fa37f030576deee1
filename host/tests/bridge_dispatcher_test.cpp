/*
 * Drives BridgeDispatcher through handle with fake clipboard, opener, HTTP, stream and window
 * services, and checks each reply and side effect. BridgeTest registers two windows and one host
 * command, and its helpers collect the replies that handle passes to its callback. Most ops answer
 * during the call. http_send and stream_open answer only once the test finishes the fake request
 * or opens the fake stream. Pending requests and streams are keyed by the sender's label, a
 * newline and the page's id. Tests reach them by that key, and it keeps equal ids from different
 * windows apart.
 */
#include "core/bridge_dispatcher.h"

#include "core/base64.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "fake_windows.h"

namespace orvelle {
namespace {

using nlohmann::json;
using testing::FakeWindows;

// Records the last text written and whether it came through write_secret. read_text answers at
// once with that text, or nullopt before any write.
struct FakeClipboard : Clipboard {
  std::optional<std::string> text;
  bool last_was_secret = false;
  void write_text(const std::string& t) override { text = t, last_was_secret = false; }
  void write_secret(const std::string& t) override { text = t, last_was_secret = true; }
  void read_text(std::function<void(std::optional<std::string>)> done) override { done(text); }
};

// reveal_file throws for an empty or relative path, so a test can see a service exception come
// back as an error text. Successful reveals are logged next to opened URLs with a reveal: prefix.
struct FakeOpener : UrlOpener {
  std::vector<std::string> opened;
  void open_url(const std::string& url) override { opened.push_back(url); }
  void reveal_file(const std::string& path) override {
    if (path.empty() || path[0] != '/') throw std::runtime_error("the path must be absolute");
    opened.push_back("reveal:" + path);
  }
};

// Holds requests until the test finishes them, like a real network would.
struct FakeHttp : HttpService {
  // Keyed by the dispatcher's request key. finish extracts the entry before calling back, so the
  // key is free again by the time the outcome is delivered.
  std::map<std::string, std::pair<HttpRequest, std::function<void(HttpOutcome)>>> pending;
  bool refuse = false;  // the platform refuses to start the request
  void send(const std::string& key, HttpRequest request,
            std::function<void(HttpOutcome)> done) override {
    if (refuse) throw std::runtime_error("Invalid URL \"" + request.url + "\"");
    pending[key] = {std::move(request), std::move(done)};
  }
  // The cancelled text is delivered as the request's outcome, a string rather than a response. An
  // unknown key does nothing, because finish ignores an empty node.
  void cancel(const std::string& key) override { finish(key, std::string(kRequestCancelled)); }
  void finish(const std::string& key, HttpOutcome outcome) {
    auto node = pending.extract(key);
    if (!node.empty()) node.mapped().second(std::move(outcome));
  }
};

// Holds streams open until the test answers, sends pieces or ends them.
struct FakeStreams : StreamService {
  // Entries stay after close. Tests read closed to see which keys were closed, and reopening a key
  // overwrites its entry.
  std::map<std::string, std::pair<HttpRequest, StreamCallbacks>> open_streams;
  std::vector<std::string> closed;
  void open(const std::string& key, HttpRequest request, StreamCallbacks callbacks) override {
    open_streams[key] = {std::move(request), std::move(callbacks)};
  }
  // Kept, not erased: close() may come from inside one of the stream's own callbacks.
  void close(const std::string& key) override { closed.push_back(key); }
  // Returns the callbacks the dispatcher gave for key, and throws std::out_of_range for a key
  // never opened.
  StreamCallbacks& at(const std::string& key) { return open_streams.at(key).second; }
};

class BridgeTest : public ::testing::Test {
 protected:
  // The command throws CommandError unless args has a string query; otherwise it echoes the query
  // back as the id of one result.
  BridgeTest() {
    windows.add("main");
    windows.add("quicksearch");
    commands.add("quicksearch_search", [](const json& args) -> json {
      if (!args.contains("query") || !args["query"].is_string())
        throw CommandError("invalid args `query` for command `quicksearch_search`");
      return json::array({{{"id", args["query"]}}});
    });
  }

  // Sends one message and returns the answers it got (normally exactly one).
  std::vector<BridgeReply> send(const json& message, const std::string& sender = "main") {
    std::vector<BridgeReply> replies;
    bridge.handle(sender, message, [&](BridgeReply r) { replies.push_back(std::move(r)); });
    return replies;
  }
  // replies.at(0) throws if no reply arrived, so the test fails instead of reading past the end.
  json ok(const json& message, const std::string& sender = "main") {
    auto replies = send(message, sender);
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies.at(0).ok) << replies.at(0).error;
    return replies.at(0).value;
  }
  std::string error(const json& message, const std::string& sender = "main") {
    auto replies = send(message, sender);
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies.at(0).ok);
    return replies.at(0).error;
  }

  // True when the message got no immediate reply and exactly one request waits at the fake
  // network, that is, when http_send was accepted.
  bool send_message_pends(const json& message) {
    return send(message).empty() && http.pending.size() == 1;
  }

  CommandRegistry commands;
  // In these tests the single desktop capability admits main and quicksearch but not automation-1.
  PermissionManifest permissions{{desktop_capability()}};
  // hello reports these three URLs as apiUrl, websiteUrl and breachUrl.
  Settings settings{"http://api.test/api", "http://web.test", "http://breach.test"};
  DeepLinks deep_links;
  FakeWindows windows;
  // EventBus delivers through the fake windows, so emitted events land in each window's events
  // list.
  EventBus events{windows};
  FakeClipboard clipboard;
  FakeOpener opener;
  FakeHttp http;
  FakeStreams streams;
  // Declared last, so every service it refers to is built before it and destroyed after it.
  BridgeDispatcher bridge{{commands, permissions, settings, deep_links, events, windows, clipboard,
                           opener, http, streams}};
};

// Each malformed message must produce one error reply with a fixed text. The cases run from the
// message's shape, through unknown ops, to per-op field types and ranges.
TEST_F(BridgeTest, MessagesTheHostCannotReadGetAnErrorText) {
  const std::pair<json, std::string> cases[] = {
      {json("hello"), "Invalid bridge message: expected an object"},
      {json::array(), "Invalid bridge message: expected an object"},
      {json::object(), "Invalid bridge message: field \"op\" must be a string"},
      {{{"op", 7}}, "Invalid bridge message: field \"op\" must be a string"},
      {{{"op", "launch_missiles"}}, "Invalid bridge message: unknown op \"launch_missiles\""},
      {{{"op", "invoke"}}, "Invalid bridge message: field \"command\" must be a string"},
      {{{"op", "invoke"}, {"command", "quicksearch_search"}, {"args", json::array()}},
       "Invalid bridge message: field \"args\" must be an object"},
      {{{"op", "open_url"}, {"url", nullptr}},
       "Invalid bridge message: field \"url\" must be a string"},
      {{{"op", "window"}, {"action", "maximize"}},
       "Invalid bridge message: unknown window action \"maximize\""},
      {{{"op", "window"}, {"action", "set_size"}, {"width", "560"}, {"height", 52}},
       "Invalid bridge message: field \"width\" must be a number"},
      {{{"op", "window"}, {"action", "set_size"}, {"width", 560}, {"height", -1}},
       "Invalid bridge message: field \"height\" must be between 1 and 100000"},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(error(message), text) << message.dump();

  std::vector<BridgeReply> replies;
  // handle also accepts raw text; text that does not parse gets the short not-JSON error.
  bridge.handle("main", std::string("{not json"), [&](BridgeReply r) { replies.push_back(r); });
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].error, "Invalid bridge message: not JSON");
}

// invoke is checked against the command registry rather than the capability. The command's own
// CommandError text and the not-found text reach the page unchanged.
TEST_F(BridgeTest, InvokeRunsHostCommandsFromAnyWindow) {
  EXPECT_EQ(ok({{"op", "invoke"}, {"command", "quicksearch_search"}, {"args", {{"query", "gi"}}}},
               "quicksearch"),
            json::parse(R"([{"id":"gi"}])"));
  // Windows outside the capability may still use the host commands.
  EXPECT_TRUE(ok({{"op", "invoke"}, {"command", "quicksearch_search"}, {"args", {{"query", ""}}}},
                 "automation-1")
                  .is_array());
  // Without args the command still runs, so the error comes from its own query check.
  EXPECT_EQ(error({{"op", "invoke"}, {"command", "quicksearch_search"}}),
            "invalid args `query` for command `quicksearch_search`");
  EXPECT_EQ(error({{"op", "invoke"}, {"command", "keychain_nope"}}),
            "command keychain_nope not found");
}

// The answer carries the sender's label, the three Settings URLs and fixed product fields.
TEST_F(BridgeTest, HelloNamesTheSenderAndTheSettings) {
  EXPECT_EQ(ok({{"op", "hello"}}, "quicksearch"),
            json::parse(R"({"label":"quicksearch","apiUrl":"http://api.test/api",
              "websiteUrl":"http://web.test","breachUrl":"http://breach.test",
              "productName":"Orvelle","version":"0.1.0","identifier":"com.orvelle.desktop"})"));
}

// For a window outside the capability, every op in this list except invoke fails with a Not
// allowed text. None of them touches the clipboard or the main window.
TEST_F(BridgeTest, EverythingButHostCommandsIsRefusedOutsideTheCapability) {
  for (const json& message :
       {json{{"op", "hello"}}, json{{"op", "clipboard_read_text"}},
        json{{"op", "clipboard_write_text"}, {"text", "x"}}, json{{"op", "deep_links_current"}},
        json{{"op", "emit"}, {"event", "quicksearch-copy"}},
        json{{"op", "window"}, {"action", "show"}, {"label", "main"}}}) {
    EXPECT_TRUE(error(message, "automation-1").starts_with("Not allowed: window \"automation-1\""))
        << message.dump();
  }
  EXPECT_FALSE(clipboard.text.has_value());
  EXPECT_TRUE(windows.at("main").log.empty());
}

// emit without a target reaches every window, the sender included, and answers null. With a
// target, only that window receives it; an unknown target is an error.
TEST_F(BridgeTest, EmitReachesEveryWindowOrTheOneNamed) {
  EXPECT_TRUE(ok({{"op", "emit"}, {"event", "quicksearch-copy"}, {"payload", {{"id", "a1"}}}},
                 "quicksearch")
                  .is_null());
  // A page receives each event as one JSON text that holds the event name and its payload.
  const std::string copy = R"({"event":"quicksearch-copy","payload":{"id":"a1"}})";
  EXPECT_EQ(windows.at("main").events, std::vector<std::string>{copy});
  EXPECT_EQ(windows.at("quicksearch").events, std::vector<std::string>{copy});

  ok({{"op", "emit"},
      {"event", "quicksearch-copied"},
      {"payload", {{"ok", true}}},
      {"target", "quicksearch"}});
  EXPECT_EQ(windows.at("main").events.size(), 1u);
  EXPECT_EQ(windows.at("quicksearch").events.back(),
            R"({"event":"quicksearch-copied","payload":{"ok":true}})");

  EXPECT_EQ(error({{"op", "emit"}, {"event", "x"}, {"target", "settings"}}),
            "There is no window labelled \"settings\"");
  // Text that could end a script line is escaped before it reaches a page.
  ok({{"op", "emit"}, {"event", "e"}, {"payload", "a\u2028b</script>"}}, "main");
  EXPECT_EQ(windows.at("main").events.back(), R"({"event":"e","payload":"a\u2028b</script>"})");
}

// http_send answers nothing until the fake network finishes. The base64 body is decoded before
// sending, headers travel as [name, value] pairs in both directions, and a JSON response body
// comes back under text.
TEST_F(BridgeTest, HttpRoundTripWithHeadersAndBodies) {
  std::vector<BridgeReply> replies;
  bridge.handle("main",
                json{{"op", "http_send"},
                     {"requestId", "r1"},
                     {"method", "POST"},
                     {"url", "http://127.0.0.1:8787/api/auth/login"},
                     {"headers", json::array({json::array({"Content-Type", "application/json"})})},
                     {"body", "e30="}},
                [&](BridgeReply r) { replies.push_back(r); });
  ASSERT_EQ(http.pending.size(), 1u);
  // The test does not build the request key here, so it takes the only pending entry.
  const HttpRequest& sent = http.pending.begin()->second.first;
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body, "{}");
  EXPECT_EQ(sent.headers, (HttpHeaders{{"Content-Type", "application/json"}}));
  EXPECT_TRUE(replies.empty());

  http.finish(http.pending.begin()->first,
              HttpResponse{200, {{"Content-Type", "application/json"}}, "{\"ok\":1}"});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].value, json::parse(R"({"status":200,
      "headers":[["Content-Type","application/json"]],"text":"{\"ok\":1}"})"));
}

// A response body comes back under text only when the Content-Type is a JSON or text type and the
// body is UTF-8. The match ignores case and parameters and accepts a +json suffix. Every other
// case, including a missing type, an invalid body or a type that merely starts with json, comes
// back as base64 under body.
TEST_F(BridgeTest, TextAndJsonBodiesTravelAsTextEverythingElseAsBase64) {
  const std::string json_body = "{\"name\":\"Z\xC3\xBCrich\"}";
  const std::string not_utf8 = "caf\xE9";
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"application/json", json_body, true},
      {"Application/JSON; charset=utf-8", json_body, true},
      {"application/problem+json", json_body, true},
      {"text/plain", "plain text", true},
      {"text/html;charset=UTF-8", "<p>hi</p>", true},
      {"text/plain; charset=latin1", not_utf8, false},  // not UTF-8: stays bytes
      {"application/octet-stream", json_body, false},
      {"image/png", std::string("\x89PNG\0\x01", 6), false},
      {"", json_body, false},  // no Content-Type
      {"application/jsonl", json_body, false},
  };
  int n = 0;
  for (const auto& [type, body, as_text] : cases) {
    std::vector<BridgeReply> replies;
    // A fresh id per case keeps the key free, so the test can finish it directly as main, newline,
    // id.
    const std::string id = "t" + std::to_string(n++);
    bridge.handle("main",
                  json{{"op", "http_send"},
                       {"requestId", id},
                       {"method", "GET"},
                       {"url", "https://example.com/"}},
                  [&](BridgeReply r) { replies.push_back(r); });
    HttpHeaders headers;
    // The header name is lower case, so these cases pass only if the Content-Type lookup ignores
    // the case of the name.
    if (!type.empty()) headers.emplace_back("content-type", type);
    http.finish("main\n" + id, HttpResponse{200, headers, body});
    ASSERT_EQ(replies.size(), 1u) << type;
    const json& answer = replies[0].value;
    EXPECT_EQ(answer.contains("text"), as_text) << type;
    EXPECT_EQ(answer.contains("body"), !as_text) << type;
    if (as_text) {
      EXPECT_EQ(answer["text"], body) << type;
    } else {
      EXPECT_EQ(base64_decode(answer["body"].get<std::string>()), body) << type;
    }
  }
}

TEST_F(BridgeTest, StatusesWithoutBodyAnswerWithoutBody) {
  // Informational statuses and 204, 205 and 304 answer with neither text nor body. 200 with an
  // empty body and no Content-Type still gets a body field holding empty base64.
  for (unsigned status : {101u, 103u, 204u, 205u, 304u, 200u}) {
    std::vector<BridgeReply> replies;
    const std::string id = "s" + std::to_string(status);
    bridge.handle("main",
                  json{{"op", "http_send"},
                       {"requestId", id},
                       {"method", "GET"},
                       {"url", "https://example.com/"}},
                  [&](BridgeReply r) { replies.push_back(r); });
    http.finish("main\n" + id, HttpResponse{status, {}, ""});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].value.contains("body"), status == 200) << status;
    EXPECT_FALSE(replies[0].value.contains("text")) << status;
  }
}

TEST_F(BridgeTest, HttpRefusalsNeverReachTheNetwork) {
  // Each case replaces part of a valid GET. The cases cover the scheme scope, the method token,
  // line breaks in a header value, header name characters, header shape and the base64 body. Every
  // one is refused with an error reply, and none reaches the fake network.
  const std::pair<json, std::string> cases[] = {
      {{{"url", "ftp://example.com/"}},
       "Not allowed: \"ftp://example.com/\" is outside the HTTP scope"},
      {{{"url", "file:///etc/passwd"}},
       "Not allowed: \"file:///etc/passwd\" is outside the HTTP scope"},
      {{{"method", "GET /x"}}, "Invalid HTTP method \"GET /x\""},
      {{{"headers", json::array({json::array({"X-A", "1\r\nX-Injected: 2"})})}},
       "Invalid value for HTTP header \"X-A\": line breaks are not allowed"},
      {{{"headers", json::array({json::array({"Bad Name", "1"})})}},
       "Invalid HTTP header name \"Bad Name\""},
      {{{"headers", json::array({json::array({"X-A"})})}},
       "Invalid bridge message: field \"headers\" must be a list of [name, value] pairs"},
      {{{"body", "not base64!"}}, "Invalid bridge message: field \"body\" must be standard base64"},
  };
  for (const auto& [override_fields, text] : cases) {
    json message{{"op", "http_send"},
                 {"requestId", "r"},
                 {"method", "GET"},
                 {"url", "https://example.com/"}};
    // update overwrites only the keys given, so each message differs from the valid one only in
    // the fields of its case.
    message.update(override_fields);
    EXPECT_EQ(error(message), text) << message.dump();
  }
  EXPECT_TRUE(http.pending.empty());
}

// Request ids are scoped per window. The same id can be in flight for main and quicksearch at
// once, but a second send from main is refused.
TEST_F(BridgeTest, CancelRejectsThePendingRequestAndIdsArePerWindow) {
  std::vector<BridgeReply> replies;
  const json send{
      {"op", "http_send"}, {"requestId", "r1"}, {"method", "GET"}, {"url", "https://example.com/"}};
  bridge.handle("main", send, [&](BridgeReply r) { replies.push_back(r); });
  EXPECT_EQ(error(send), "HTTP request \"r1\" is already in flight");
  bridge.handle("quicksearch", send, [&](BridgeReply r) { replies.push_back(r); });
  EXPECT_EQ(http.pending.size(), 2u);

  // http_cancel answers null at once. The original request then fails with the cancelled text
  // through the fake's cancel path.
  EXPECT_TRUE(ok({{"op", "http_cancel"}, {"requestId", "r1"}}).is_null());
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].error, "Request cancelled");
  EXPECT_EQ(http.pending.count("quicksearch\nr1"), 1u);
  // Cancelling something already finished is harmless, and the id is free again.
  EXPECT_TRUE(ok({{"op", "http_cancel"}, {"requestId", "r1"}}).is_null());
  bridge.handle("main", send, [&](BridgeReply r) { replies.push_back(r); });
  EXPECT_EQ(http.pending.size(), 2u);

  // forget_window cancels only that window's requests, so main's reused r1 stays pending.
  bridge.forget_window("quicksearch");
  EXPECT_EQ(replies.back().error, "Request cancelled");
  EXPECT_EQ(http.pending.count("main\nr1"), 1u);
}

// When the service throws while starting, its exception text becomes the error reply. The id is
// not left in flight, so the same message is accepted afterwards.
TEST_F(BridgeTest, ARequestThatNeverStartedFreesItsId) {
  const json send{
      {"op", "http_send"}, {"requestId", "r1"}, {"method", "GET"}, {"url", "https://example.com/"}};
  http.refuse = true;
  EXPECT_EQ(error(send), "Invalid URL \"https://example.com/\"");
  http.refuse = false;
  EXPECT_TRUE(send_message_pends(send));
}

// secret picks write_secret only when it is true. false or an absent field uses write_text, and a
// non-boolean refuses the whole message before anything is copied.
TEST_F(BridgeTest, SecretCopiesAreMarkedOnlyWhenAsked) {
  ok({{"op", "clipboard_write_text"}, {"text", "hunter2"}, {"secret", true}});
  EXPECT_TRUE(clipboard.last_was_secret);
  ok({{"op", "clipboard_write_text"}, {"text", "https://example.com/"}, {"secret", false}});
  EXPECT_FALSE(clipboard.last_was_secret);
  ok({{"op", "clipboard_write_text"}, {"text", "plain"}});
  EXPECT_FALSE(clipboard.last_was_secret);
  EXPECT_EQ(error({{"op", "clipboard_write_text"}, {"text", "x"}, {"secret", "yes"}}),
            "Invalid bridge message: field \"secret\" must be a boolean");
  EXPECT_EQ(clipboard.text, "plain") << "a refused message copies nothing";
}

// clipboard_read_text answers null on an empty clipboard. open_url has its own scope, reveal_file
// passes the opener's exception text through, and deep_links_current hands out the opened links
// once, then null.
TEST_F(BridgeTest, ClipboardOpenerAndDeepLinks) {
  EXPECT_TRUE(ok({{"op", "clipboard_read_text"}}).is_null());
  ok({{"op", "clipboard_write_text"}, {"text", "hunter2"}});
  EXPECT_EQ(ok({{"op", "clipboard_read_text"}}, "quicksearch"), "hunter2");

  ok({{"op", "open_url"}, {"url", "mailto:help@example.com"}});
  EXPECT_EQ(error({{"op", "open_url"}, {"url", "file:///etc/passwd"}}),
            "Not allowed: \"file:///etc/passwd\" is outside the URL opener scope");
  EXPECT_EQ(error({{"op", "reveal_file"}, {"path", "relative"}}), "the path must be absolute");
  // Only the allowed URL is logged; neither the refused URL nor the failed reveal reached the
  // opener's log.
  EXPECT_EQ(opener.opened, std::vector<std::string>{"mailto:help@example.com"});

  EXPECT_TRUE(ok({{"op", "deep_links_current"}}).is_null());
  deep_links.open({"orvelle://join-org/x"});
  EXPECT_EQ(ok({{"op", "deep_links_current"}}), json::array({"orvelle://join-org/x"}));
  EXPECT_TRUE(ok({{"op", "deep_links_current"}}).is_null()) << "start links act once";
}

// An action without label applies to the sender, and one with label applies to the named window.
// Each performed action is logged on its fake window, and a size set through set_size reads back
// through inner_size.
TEST_F(BridgeTest, WindowActionsTargetTheSenderUnlessLabelled) {
  ok({{"op", "window"}, {"action", "set_size"}, {"width", 560}, {"height", 104}}, "quicksearch");
  EXPECT_EQ(ok({{"op", "window"}, {"action", "inner_size"}}, "quicksearch"),
            json::parse(R"({"width":560,"height":104})"));
  ok({{"op", "window"}, {"action", "hide"}, {"label", "quicksearch"}});
  EXPECT_EQ(windows.at("quicksearch").log, (std::vector<std::string>{"set_size", "hide"}));
  EXPECT_TRUE(windows.at("main").log.empty());
  EXPECT_EQ(ok({{"op", "window"}, {"action", "is_visible"}}), false);
  EXPECT_EQ(ok({{"op", "window"}, {"action", "title"}}), "Orvelle");
  EXPECT_EQ(error({{"op", "window"}, {"action", "show"}, {"label", "nowhere"}}),
            "There is no window labelled \"nowhere\"");
  // failing_step makes the fake window fail that action, and its failure text comes back as the
  // error.
  windows.at("main").failing_step = "center";
  EXPECT_EQ(error({{"op", "window"}, {"action", "center"}}), "center failed");
}

// A stream the page opened delivers each event to that window only, tells once when it ends by
// itself, and goes with the page.
TEST_F(BridgeTest, EventStreamsReachTheWindowThatOpenedThem) {
  // An accepted stream_open gets no reply until the stream's opened callback runs, which this
  // stream never receives.
  const json open = {{"op", "stream_open"}, {"streamId", "push"},
                     {"url", "https://api.test/api/vault/events"},
                     {"headers", json::array({json::array({"Authorization", "Bearer t"})})}};
  { auto r = send(open); EXPECT_TRUE(r.empty()) << (r.empty() ? "" : r[0].error); }
  const std::string key = "main\npush";
  EXPECT_EQ(streams.open_streams.at(key).first.headers,
            (HttpHeaders{{"Authorization", "Bearer t"}}));
  // A second open under an id that is still open is refused at once.
  EXPECT_EQ(error(open), "Stream \"push\" is already open");

  std::vector<BridgeReply> replies;
  bridge.handle("main", json{{"op", "stream_open"}, {"streamId", "other"},
                             {"url", "https://api.test/api/x"}},
                [&](BridgeReply r) { replies.push_back(r); });
  // opened with a string reports a failed connection, which becomes the error reply to the waiting
  // stream_open.
  streams.at("main\nother").opened(std::string("Could not connect"));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].error, "Could not connect");

  auto& main = windows.at("main");
  auto& quick = windows.at("quicksearch");
  // The piece holds one complete event and then an unfinished data line. Only the complete event
  // is delivered, as a stream-event to the opening window only, with an empty id because none was
  // sent.
  streams.at(key).piece("event: vault-changed\ndata: {\"vault_revision\":3}\n\ndata: x");
  ASSERT_EQ(main.events.size(), 1u);
  EXPECT_EQ(json::parse(main.events[0]),
            (json{{"event", "stream-event"},
                  {"payload",
                   {{"streamId", "push"}, {"event", "vault-changed"},
                    {"data", "{\"vault_revision\":3}"}, {"id", ""}}}}));
  EXPECT_TRUE(quick.events.empty());

  // ended reports that the stream stopped by itself. The window receives a second event whose
  // payload carries the streamId and the reason.
  streams.at(key).ended("Connection reset");
  ASSERT_EQ(main.events.size(), 2u);
  EXPECT_EQ(json::parse(main.events[1])["payload"],
            (json{{"streamId", "push"}, {"reason", "Connection reset"}}));
  // It can be opened again under the same id; closing it, or its window's page going away, ends it
  // without an event.
  send(open);
  EXPECT_EQ(ok({{"op", "stream_close"}, {"streamId", "push"}}), nullptr);
  send(open);
  bridge.forget_window("main");
  // The explicit close and forget_window each closed the same key, and neither added an event.
  EXPECT_EQ(streams.closed, (std::vector<std::string>{key, key}));
  EXPECT_EQ(main.events.size(), 2u);

  // Outside the HTTP scope, or from a window without the HTTP grant: refused before it opens.
  EXPECT_NE(error({{"op", "stream_open"}, {"streamId", "s"}, {"url", "file:///etc/passwd"}})
                .find("Not allowed"),
            std::string::npos);
  // The refused open never reached the stream service.
  EXPECT_EQ(streams.open_streams.count("main\ns"), 0u);
}

// A service that answers something other than 2xx, or an event over the limit, closes the stream.
TEST_F(BridgeTest, AStreamThatCannotServeIsClosed) {
  const json open = {{"op", "stream_open"}, {"streamId", "push"}, {"url", "https://api.test/x"}};
  std::vector<BridgeReply> replies;
  bridge.handle("main", open, [&](BridgeReply r) { replies.push_back(r); });
  // A non-2xx first response answers stream_open with its status and closes the stream.
  streams.at("main\npush").opened(HttpResponse{401, {}, {}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].value["status"], 401);
  EXPECT_EQ(streams.closed, (std::vector<std::string>{"main\npush"}));

  bridge.handle("main", open, [&](BridgeReply r) { replies.push_back(r); });
  streams.at("main\npush").opened(HttpResponse{200, {}, {}});
  // A single data line of 70000 characters exceeds the event limit. The stream is closed, and its
  // window receives one stream-ended event and no data event.
  streams.at("main\npush").piece("data: " + std::string(70000, 'x'));
  EXPECT_EQ(streams.closed.size(), 2u);
  const auto& events = windows.at("main").events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(json::parse(events[0])["event"], "stream-ended");
}

}  // namespace
}  // namespace orvelle
