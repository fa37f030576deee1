// The three session commands: keychain_save_session, keychain_load_session and
// keychain_clear_session, backed by one CredentialStore.
#pragma once

#include <memory>

#include "bridge/command_registry.h"
#include "session/credential_store.h"

namespace orvelle {

// The store must outlive the registry. No copy of the record stays in host memory between calls.
void register_session_commands(CommandRegistry& registry, CredentialStore& store);

}  // namespace orvelle
