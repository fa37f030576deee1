// The host commands a page may invoke through the bridge, by name.
//
// A handler receives the command's named arguments as one JSON object and returns its JSON
// result; it reports a failure by throwing CommandError with the text the page will see.
// Handlers run synchronously on the UI thread. An asynchronous handler instead gets a `done`
// function it calls exactly once, on the UI thread, when its answer is ready (it may hand slow
// work to another thread meanwhile).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <optional>
#include <variant>

namespace orvelle {

class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using CommandHandler = std::function<nlohmann::json(const nlohmann::json& args)>;

// A command's answer: its result, or the error text for the page.
struct CommandReply {
  bool ok;
  nlohmann::json value;  // the result when ok
  std::string error;     // the error text otherwise
};

using CommandDone = std::function<void(CommandReply)>;
using AsyncCommandHandler = std::function<void(nlohmann::json args, CommandDone done)>;

class CommandRegistry {
 public:
  void add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }
  void add_async(std::string name, AsyncCommandHandler handler) {
    async_handlers_[std::move(name)] = std::move(handler);
  }
  bool contains(const std::string& name) const {
    return handlers_.count(name) != 0 || async_handlers_.count(name) != 0;
  }

  // Runs the named command, synchronous or not; `done` gets its one reply. An exception the
  // asynchronous handler throws before it hands on its work becomes the error reply.
  void dispatch_async(const std::string& name, nlohmann::json args, const CommandDone& done) const {
    auto it = async_handlers_.find(name);
    if (it == async_handlers_.end()) {
      done(dispatch(name, args));
      return;
    }
    try {
      it->second(std::move(args), done);
    } catch (const std::exception& e) {
      done({false, nullptr, e.what()});
    }
  }

  // Runs the named command. Every outcome becomes a reply: an unknown command, a handler's
  // CommandError and any other exception all answer with an error text.
  // An asynchronous command must answer at once here (it does without a background runner).
  CommandReply dispatch(const std::string& name, const nlohmann::json& args) const {
    auto it = handlers_.find(name);
    if (it == handlers_.end() && async_handlers_.count(name)) {
      auto got = std::make_shared<std::optional<CommandReply>>();
      dispatch_async(name, args, [got](CommandReply reply) { *got = std::move(reply); });
      if (*got) return std::move(**got);
      return {false, nullptr, "command " + name + " did not answer at once"};
    }
    if (it == handlers_.end()) return {false, nullptr, "command " + name + " not found"};
    try {
      return {true, it->second(args), {}};
    } catch (const std::exception& e) {
      return {false, nullptr, e.what()};
    }
  }

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
  std::map<std::string, AsyncCommandHandler, std::less<>> async_handlers_;
};

}  // namespace orvelle
