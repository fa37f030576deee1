/*
 * Parses and checks a key-rotation bundle, refusing with 409 at the first problem so nothing is
 * written. read_rotation_bundle checks only the JSON shape. check_rotation_bundle then compares
 * the bundle with the target built from the stored collection: the same key version; exactly the
 * same members, service accounts and items; and finally well-formed wraps.
 */
#include "service/collections/rotation_bundle.h"

#include "http/response.h"
#include "service/collections/wraps.h"
#include "service/organizations/validation.h"

namespace orvelle::collections {

// Shared outside this file: the grant and item-placement paths answer a stale key_version with it
// too.
const char* const kKeyChanged = "This collection's key changed on another device. Try again.";

namespace {

const char* const kMalformed =
    "This key rotation is incomplete or malformed, so nothing was changed. Try again.";
const char* const kBadWrap =
    "This key rotation carries a malformed wrapped key, so nothing was changed. Try again.";

// Marked noreturn so that the field readers can end in it without returning a value.
[[noreturn]] void refuse(const std::string& message) { throw http::ApiError(409, message); }

const nlohmann::json& array_field(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  // An empty array passes here; check_rotation_bundle decides against the target whether empty is
  // right.
  if (it == body.end() || !it->is_array()) refuse(kMalformed);
  return *it;
}

std::string text_field(const nlohmann::json& entry, const char* key) {
  if (!entry.is_object()) refuse(kMalformed);
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) refuse(kMalformed);
  return it->get<std::string>();
}

std::int64_t integer_field(const nlohmann::json& entry, const char* key) {
  if (!entry.is_object()) refuse(kMalformed);
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) refuse(kMalformed);
  return it->get<std::int64_t>();
}

// Every id once, and no id the target lacks: together with equal counts, the same set.
template <typename Id, typename Entry, typename IdOf>
bool covers_exactly(const std::vector<Entry>& entries, const std::set<Id>& expected, IdOf id_of) {
  // Equal sizes, with every entry expected and not seen before, means equal sets. Example: with
  // expected {a, b}, entries [a, a] fail on the repeat and [a, c] fail on c.
  if (entries.size() != expected.size()) return false;
  std::set<Id> seen;
  for (const auto& e : entries) {
    const Id& id = id_of(e);
    if (!expected.count(id) || !seen.insert(id).second) return false;
  }
  return true;
}

}  // namespace

RotationBundle read_rotation_bundle(const nlohmann::json& body) {
  // The body and every entry must be JSON objects; any missing or mistyped field ends parsing with
  // kMalformed.
  if (!body.is_object()) refuse(kMalformed);
  RotationBundle bundle;
  bundle.key_version = integer_field(body, "key_version");
  for (const auto& m : array_field(body, "members")) {
    bundle.members.push_back({text_field(m, "user_id"), text_field(m, "wrapped_collection_key")});
  }
  for (const auto& s : array_field(body, "service_accounts")) {
    bundle.service_accounts.push_back(
        {integer_field(s, "service_account_id"), text_field(s, "wrapped_collection_key")});
  }
  for (const auto& i : array_field(body, "items")) {
    bundle.items.push_back({text_field(i, "vault_item_id"), text_field(i, "wrapped_item_key"),
                            text_field(i, "wrapped_item_key_iv")});
  }
  return bundle;
}

void check_rotation_bundle(const RotationBundle& bundle, const RotationTarget& target) {
  // Checked first, so a bundle made for an older key is refused with kKeyChanged rather than a set
  // message.
  if (bundle.key_version != target.key_version) refuse(kKeyChanged);
  if (!covers_exactly(bundle.members, target.members,
                      [](const MemberWrap& m) -> const std::string& { return m.user_id; })) {
    refuse(
        "The collection's members changed while this key rotation was prepared, so nothing was "
        "changed. Try again.");
  }
  if (!covers_exactly(bundle.service_accounts, target.service_accounts,
                      [](const ServiceAccountWrap& s) -> const std::int64_t& {
                        return s.service_account_id;
                      })) {
    refuse(
        "The collection's service accounts changed while this key rotation was prepared, so "
        "nothing was changed. Try again.");
  }
  if (!covers_exactly(bundle.items, target.items,
                      [](const ItemWrap& i) -> const std::string& { return i.vault_item_id; })) {
    refuse(
        "The collection's items changed while this key rotation was prepared, so nothing was "
        "changed. Try again.");
  }
  // Format checks come after the set checks, so a stale bundle reports the change rather than a
  // bad wrap.
  for (const auto& m : bundle.members) {
    if (!organizations::is_rsa_wrap(m.wrapped_collection_key)) refuse(kBadWrap);
  }
  for (const auto& s : bundle.service_accounts) {
    if (!organizations::is_rsa_wrap(s.wrapped_collection_key)) refuse(kBadWrap);
  }
  for (const auto& i : bundle.items) {
    if (!is_item_wrap(i.wrapped_item_key, i.wrapped_item_key_iv)) refuse(kBadWrap);
  }
}

}  // namespace orvelle::collections
