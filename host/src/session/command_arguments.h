// Reading a host command's named arguments. A failure becomes the bridge's decoding error: a
// CommandError naming the command, the argument and the problem, thrown before the body runs.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "bridge/command_registry.h"
#include "session/strict_json.h"

namespace orvelle {

// Decodes the argument `name` of `command` with decode(const json&), which throws
// strict_json::DecodeError on a value it refuses.
template <typename Decode>
auto decode_argument(const nlohmann::json& args, const char* command, const char* name,
                     Decode&& decode) -> decltype(decode(args)) {
  const std::string where =
      std::string("invalid argument `") + name + "` of command `" + command + "`: ";
  if (!args.is_object())
    throw CommandError(std::string("invalid arguments of command `") + command +
                       "`: expected an object, found " + strict_json::describe_type(args));
  auto it = args.find(name);
  if (it == args.end()) throw CommandError(where + "missing");
  try {
    return decode(*it);
  } catch (const strict_json::DecodeError& e) {
    throw CommandError(where + e.what());
  }
}

}  // namespace orvelle
