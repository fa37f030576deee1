// Reads the pages' bridge messages, checks them against the permission manifest and hands them to
// the host's services. This is the one place where exceptions become error replies: every message
// gets exactly one answer, a JSON value or an error text.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "bridge/command_registry.h"
#include "core/deep_links.h"
#include "core/event_bus.h"
#include "core/event_streams.h"
#include "core/permission_manifest.h"
#include "core/platform_services.h"
#include "core/settings.h"

namespace orvelle {

struct BridgeReply {
  bool ok;
  nlohmann::json value;  // the answer when ok
  std::string error;     // the error text otherwise

  static BridgeReply success(nlohmann::json value) { return {true, std::move(value), {}}; }
  static BridgeReply failure(std::string error) { return {false, nullptr, std::move(error)}; }
};

using ReplyFn = std::function<void(BridgeReply)>;

struct BridgeServices {
  const CommandRegistry& commands;
  const PermissionManifest& permissions;
  const Settings& settings;
  DeepLinks& deep_links;  // its start links are handed out once
  EventBus& events;
  WindowDirectory& windows;
  Clipboard& clipboard;
  UrlOpener& opener;
  HttpService& http;
  StreamService& streams;
};

class BridgeDispatcher {
 public:
  explicit BridgeDispatcher(BridgeServices services)
      : s_(services), streams_(services.streams, services.events) {}

  // `sender` is the label of the window the message came from; `reply` may run later (HTTP,
  // clipboard read), always on the UI thread.
  void handle(std::string_view sender, const std::string& message_json, ReplyFn reply);
  void handle(std::string_view sender, const nlohmann::json& message, ReplyFn reply);

  // Cancels the HTTP requests a window still has in flight and ends its streams (it is going
  // away).
  void forget_window(std::string_view label);

 private:
  void route(const std::string& sender, const nlohmann::json& message, const ReplyFn& reply);
  nlohmann::json hello(const std::string& sender) const;
  nlohmann::json emit(const std::string& sender, const nlohmann::json& message);
  void http_send(const std::string& sender, const nlohmann::json& message, const ReplyFn& reply);
  nlohmann::json http_cancel(const std::string& sender, const nlohmann::json& message);
  void stream_open(const std::string& sender, const nlohmann::json& message, const ReplyFn& reply);
  nlohmann::json window(const std::string& sender, const nlohmann::json& message);

  BridgeServices s_;
  std::set<std::string> http_in_flight_;  // keys: sender label, '\n', the page's request id
  EventStreams streams_;
};

}  // namespace orvelle
