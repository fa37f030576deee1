// Organization items: items with an `org_vault_id` belong to the organization and are reached
// through the collections that hold them, never through the user who created them. The items
// area calls these for every item that has an `org_vault_id`.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/json_body.h"
#include "service/context.h"

namespace orvelle::collections {

struct ItemKeyWrap {
  std::int64_t collection_id = 0;
  std::string wrapped_item_key;
  std::string wrapped_item_key_iv;
  std::int64_t key_version = 0;
};

// Where a new item goes when it is created in collections, and its plaintext name and website.
struct ItemPlacement {
  std::string org_vault_id;
  std::vector<ItemKeyWrap> wraps;  // one per collection in `collection_ids`
  std::optional<std::string> name;
  std::optional<std::string> domain;
};

// Reads `org_vault_id`, `collection_ids`, `item_key_wraps`, `name` and `domain` from a creation
// body, rejecting problems on `body`; none (and nothing read) for a personal item.
std::optional<ItemPlacement> read_item_placement(http::JsonBody& body);

// Inside the creation transaction, after the item row is inserted: the caller must be an editor
// or manager of every collection named, each of the organization, each wrap made with the
// collection's current key (409 otherwise). Files the item into them.
void place_org_item(Context& ctx, const std::string& user_id, const std::string& item_id,
                    const ItemPlacement& placement);

enum class ItemUse { read, write };

// For an item with an `org_vault_id`: 404 unless the caller is a member of a collection that
// holds it; for `write`, 403 unless an editor or manager of one. With `write` inside a
// transaction, the collections are locked until it ends.
void require_org_item(Context& ctx, const std::string& user_id, const std::string& item_id,
                      ItemUse use);

// The fields an organization item's record adds for the caller: `collections` ({id, name} of
// those the caller is a member of), from the first of them `collection_id`, `wrapped_item_key`,
// `wrapped_item_key_iv` and `key_version`, and `my_access_level`: the highest level the caller
// holds in any collection that holds the item, which is what the item endpoints allow.
nlohmann::json org_item_fields(Context& ctx, const std::string& user_id,
                               const std::string& item_id);

// `my_access_level` of every item of the collection, by item id, for the caller (a member).
std::map<std::string, std::string> item_access_levels(Context& ctx, std::int64_t collection_id,
                                                      const std::string& user_id);

}  // namespace orvelle::collections
