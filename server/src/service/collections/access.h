// The one authorization check for collections. A collection is seen by its members and by the
// owners and admins of its organization; its keys and items only by its members, each with an
// access level. Everyone else gets 404, as if it did not exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/context.h"
#include "service/organizations/membership.h"

namespace orvelle::collections {

// Ordered: a higher level may do everything a lower one may.
enum class Level { viewer = 0, editor = 1, manager = 2 };

std::optional<Level> parse_level(std::string_view text);
const char* level_name(Level level);

struct CollectionAccess {
  std::int64_t id = 0;
  std::string organization_id;
  organizations::Role role = organizations::Role::member;
  std::optional<Level> level;  // none: the caller sees the collection but is not a member
  std::int64_t key_version = 1;
  bool is_default = false;
  std::string name;
  std::string description;
};

extern const char* const kCollectionNotFound;
extern const char* const kNotCollectionMember;

// Integer ids from paths and bodies; anything else names nothing.
std::optional<std::int64_t> parse_id(std::string_view text);

// The collection as the caller may see it; 404 otherwise. With `write` (inside the transaction
// of the write it guards) the collection row and the caller's organization membership are
// locked until the transaction ends, so neither a rotation nor a removal can slip in between.
CollectionAccess find_collection(Context& ctx, std::string_view collection_id,
                                 const std::string& user_id,
                                 organizations::Intent intent = organizations::Intent::read);

// As find_collection, then 403 "You're not a member of this collection." unless the caller is a
// member, and 403 with `refusal` unless the member's level is at least `least`.
CollectionAccess require_level(Context& ctx, std::string_view collection_id,
                               const std::string& user_id, Level least,
                               const std::string& refusal,
                               organizations::Intent intent = organizations::Intent::read);

}  // namespace orvelle::collections
