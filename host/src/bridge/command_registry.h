// The host commands a page may invoke through the bridge, by name.
//
// A handler receives the command's named arguments as one JSON object and returns its JSON
// result; it reports a failure by throwing CommandError with the text the page will see.
// Handlers run synchronously on the UI thread.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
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

class CommandRegistry {
 public:
  void add(std::string name, CommandHandler handler) { handlers_[std::move(name)] = std::move(handler); }
  bool contains(const std::string& name) const { return handlers_.count(name) != 0; }

  // Runs the named command. Every outcome becomes a reply: an unknown command, a handler's
  // CommandError and any other exception all answer with an error text.
  CommandReply dispatch(const std::string& name, const nlohmann::json& args) const {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return {false, nullptr, "command " + name + " not found"};
    try {
      return {true, it->second(args), {}};
    } catch (const std::exception& e) {
      return {false, nullptr, e.what()};
    }
  }

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

}  // namespace orvelle
