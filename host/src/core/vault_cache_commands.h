// The host commands behind the vault copy of this device (core/vault_cache.h):
//   vault_cache_read   { email }                              → null | { sealed, salt, kdfIterations }
//   vault_cache_write  { email, sealed, salt, kdfIterations }  → null
//   vault_cache_remove { email }                              → null
//   vault_cache_remove_all                                    → null
// `sealed` is standard base64, so any bytes cross the bridge.
#pragma once

#include "bridge/command_registry.h"
#include "core/vault_cache.h"

namespace orvelle {

void register_vault_cache_commands(CommandRegistry& registry, const VaultCacheStore& store);

}  // namespace orvelle
