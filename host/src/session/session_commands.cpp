/*
 * Registers the three keychain commands, each a lambda holding a reference to one CredentialStore.
 * Save decodes the argument into a Session, re-encodes it as compact JSON, checks its UTF-16
 * length against kMaxSessionTextUtf16Units and only then writes. Load reads, decodes and returns
 * the record as JSON, or null when nothing is stored, and clear removes the item. Each copy of the
 * record text passes through WipedText, so it is zeroed when the command ends, whether by return
 * or by throw.
 */
#include "session/session_commands.h"

#include "session/command_arguments.h"
#include "session/session_record.h"

namespace orvelle {
namespace {

using json = nlohmann::json;

// Wipes the secret text on every way out of a command.
class WipedText {
 public:
  explicit WipedText(std::string text) : text_(std::move(text)) {}
  ~WipedText() { wipe(text_); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  std::string& get() { return text_; }

 private:
  std::string text_;
};

json save(CredentialStore& store, const json& args) {
  const Session session = decode_argument(args, "keychain_save_session", "session",
                                          [](const json& value) { return decode_session(value); });
  WipedText text(encode_session(session));
  // Counted in UTF-16 units rather than bytes: "é" is two UTF-8 bytes but one unit.
  const std::size_t units = utf16_length(text.get());
  if (units > kMaxSessionTextUtf16Units)
    throw CommandError("Could not save the session: the record is " + std::to_string(units) +
                       " UTF-16 code units of JSON text, more than the credential store's limit "
                       "of " +
                       std::to_string(kMaxSessionTextUtf16Units));
  // Reached only after decoding and the size check both passed, so a refused save leaves the
  // stored record untouched.
  store.write(text.get());
  return nullptr;
}

json load(CredentialStore& store) {
  std::optional<std::string> stored = store.read();
  // Nothing stored returns null rather than an error.
  if (!stored) return nullptr;
  WipedText text(std::move(*stored));
  // A damaged record fails with the decoder's text and stays stored: only the user's clear or
  // next save replaces it.
  try {
    return session_to_json(decode_session_text(text.get()));
  } catch (const strict_json::DecodeError& e) {
    // Rethrown as CommandError carrying the decoder's text unchanged.
    throw CommandError(e.what());
  }
}

}  // namespace

void register_session_commands(CommandRegistry& registry, CredentialStore& store) {
  registry.add("keychain_save_session", [&store](const json& args) { return save(store, args); });
  registry.add("keychain_load_session", [&store](const json&) { return load(store); });
  registry.add("keychain_clear_session", [&store](const json&) -> json {
    store.remove();
    return nullptr;
  });
}

}  // namespace orvelle
