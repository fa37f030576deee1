/*
 * Registers four bridge commands over VaultCacheStore, checking the JSON arguments and turning
 * every failure into a CommandError whose message can reach the page. Each lambda holds the store
 * by reference, so the store must outlive any use of the registry's handlers.
 */
#include "core/vault_cache_commands.h"

#include <string>

#include "core/base64.h"

namespace orvelle {
namespace {

using nlohmann::json;

const json& field(const json& args, const char* command, const char* name) {
  // Non-object arguments and a missing field both give the same "missing" message.
  if (!args.is_object() || !args.contains(name))
    throw CommandError(std::string("invalid argument `") + name + "` of command `" + command +
                       "`: missing");
  return args.at(name);
}

// A reference into the arguments: the sealed copy may be tens of megabytes.
const std::string& text_field(const json& args, const char* command, const char* name) {
  const json& value = field(args, command, name);
  if (!value.is_string() || value.get_ref<const std::string&>().empty())
    throw CommandError(std::string("invalid argument `") + name + "` of command `" + command +
                       "`: expected a non-empty string");
  return value.get_ref<const std::string&>();
}

}  // namespace

void register_vault_cache_commands(CommandRegistry& registry, const VaultCacheStore& store) {
  registry.add("vault_cache_read", [&store](const json& args) -> json {
    const auto vault = store.read(text_field(args, "vault_cache_read", "email"));
    // No copy, or one read as damaged and removed, answers JSON null.
    if (!vault) return nullptr;
    return {{"sealed", base64_encode(vault->sealed)},
            {"salt", vault->salt},
            {"kdfIterations", vault->kdf_iterations}};
  });
  registry.add("vault_cache_write", [&store](const json& args) -> json {
    constexpr char kName[] = "vault_cache_write";
    const std::string& email = text_field(args, kName, "email");
    const std::string& sealed_text = text_field(args, kName, "sealed");
    // Checked before decoding, so an oversized argument is not copied once more.
    if (sealed_text.size() / 4 * 3 > kVaultCacheMaxBytes + 3)
      throw CommandError("The vault is too large to keep a copy on this device (over 64 MB).");
    auto sealed = base64_decode(sealed_text);
    if (!sealed)
      throw CommandError("invalid argument `sealed` of command `vault_cache_write`: not base64");
    const json& iterations = field(args, kName, "kdfIterations");
    // Zero and negative counts are refused here with a message that names the argument, before the
    // store's own check.
    if (!iterations.is_number_integer() || iterations.get<long long>() <= 0)
      throw CommandError(
          "invalid argument `kdfIterations` of command `vault_cache_write`: expected a positive "
          "integer");
    try {
      // The salt is read last, so a missing salt is reported only after sealed has been decoded;
      // the decoded bytes are moved in, not copied.
      store.write(email, {std::move(*sealed), text_field(args, kName, "salt"),
                          iterations.get<long long>()});
    } catch (const VaultCacheError& e) {
      // The store's user-facing sentence is passed through unchanged as the command error.
      throw CommandError(e.what());
    }
    return nullptr;
  });
  registry.add("vault_cache_remove", [&store](const json& args) -> json {
    store.remove(text_field(args, "vault_cache_remove", "email"));
    return nullptr;
  });
  registry.add("vault_cache_remove_all", [&store](const json&) -> json {
    store.remove_all();
    return nullptr;
  });
}

}  // namespace orvelle
