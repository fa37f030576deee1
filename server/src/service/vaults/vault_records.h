// The vaults table and which items each vault holds, for the areas that make accounts and items.
#pragma once

#include <cstdint>
#include <string>

#include "service/context.h"

namespace orvelle {

// Every account starts with one default vault, "Personal".
void create_default_vault(Context& ctx, const std::string& user_id, const std::string& now);
bool vault_belongs_to(Context& ctx, const std::string& vault_id, const std::string& user_id);
// Files a new item into its owner's default vault.
void file_into_default_vault(Context& ctx, const std::string& item_id, const std::string& user_id);
// Takes the item out of the vault; answers how many memberships were removed (0 or 1).
std::int64_t remove_from_vault(Context& ctx, const std::string& item_id,
                               const std::string& vault_id);

}  // namespace orvelle
