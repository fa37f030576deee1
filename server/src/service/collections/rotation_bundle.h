// A rotation bundle: the new collection key wrapped for everyone who keeps access, and every
// item key of the collection re-wrapped under it. It applies all or nothing, so the service
// checks it against the collection exactly before anything is written.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace orvelle::collections {

// The answer whenever a client works from an outdated collection key.
extern const char* const kKeyChanged;

struct MemberWrap {
  std::string user_id;
  std::string wrapped_collection_key;
};

struct ServiceAccountWrap {
  std::int64_t service_account_id = 0;
  std::string wrapped_collection_key;
};

struct ItemWrap {
  std::string vault_item_id;
  std::string wrapped_item_key;
  std::string wrapped_item_key_iv;
};

struct RotationBundle {
  std::int64_t key_version = 0;  // the version of the key being replaced
  std::vector<MemberWrap> members;
  std::vector<ServiceAccountWrap> service_accounts;
  std::vector<ItemWrap> items;
};

// The collection as stored, less the member or service account the rotation removes.
struct RotationTarget {
  std::int64_t key_version = 0;
  std::set<std::string> members;
  std::set<std::int64_t> service_accounts;
  std::set<std::string> items;
};

// Reads a request body into a bundle. Anything that is not a complete bundle is a 409: a
// rotation is refused as a whole, never applied in part.
RotationBundle read_rotation_bundle(const nlohmann::json& body);

// Throws a 409 naming the first difference unless the bundle names the current key version,
// covers exactly the target's members, service accounts and items, each once, and every wrap is
// well formed.
void check_rotation_bundle(const RotationBundle& bundle, const RotationTarget& target);

}  // namespace orvelle::collections
