/*
 * Resolves a collection id and a caller to a CollectionAccess. The organization role comes from
 * require_member, and the access level comes from collection_members. Any organization failure is
 * turned into the same 404 as a missing collection. require_level builds on find_collection to
 * enforce a minimum level.
 */
#include "service/collections/access.h"

namespace orvelle::collections {

const char* const kCollectionNotFound = "This collection doesn't exist or you can't see it.";
const char* const kNotCollectionMember = "You're not a member of this collection.";

std::optional<Level> parse_level(std::string_view text) {
  if (text == "viewer") return Level::viewer;
  if (text == "editor") return Level::editor;
  if (text == "manager") return Level::manager;
  return std::nullopt;
}

// Level::viewer and any value outside the three names both fall through to "viewer".
const char* level_name(Level level) {
  switch (level) {
    case Level::manager:
      return "manager";
    case Level::editor:
      return "editor";
    case Level::viewer:
      break;
  }
  return "viewer";
}

std::optional<std::int64_t> parse_id(std::string_view text) {
  // The 15-digit cap keeps the value below 10^15, so the int64 arithmetic cannot overflow. "0042"
  // parses as 42, while "-1" and "4.2" give nullopt.
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

CollectionAccess find_collection(Context& ctx, std::string_view collection_id,
                                 const std::string& user_id, organizations::Intent intent) {
  auto id = parse_id(collection_id);
  if (!id) throw http::ApiError::not_found(kCollectionNotFound);
  // The write lock is taken before the row is read, so the values read below are the locked ones.
  if (intent == organizations::Intent::write) {
    // A no-op write takes the row lock (PostgreSQL); SQLite's transactions hold the whole
    // database already.
    ctx.db.execute("UPDATE collections SET key_version = key_version WHERE id = ?", {*id});
  }
  auto row = ctx.db.query_one(
      "SELECT organization_id, key_version, is_default, name, description FROM collections "
      "WHERE id = ?",
      {*id});
  if (!row) throw http::ApiError::not_found(kCollectionNotFound);
  CollectionAccess access;
  access.id = *id;
  access.organization_id = row->text(0);
  access.key_version = row->integer(1);
  access.is_default = row->boolean(2);
  access.name = row->text(3);
  access.description = row->text(4);
  // Errors from require_member, whether for a non-member or for a refused write intent, become the
  // collection's 404, so callers cannot tell a hidden collection from a missing one.
  try {
    access.role =
        organizations::require_member(ctx, access.organization_id, user_id, intent).role;
  } catch (const http::ApiError&) {
    throw http::ApiError::not_found(kCollectionNotFound);
  }
  auto member = ctx.db.query_one(
      "SELECT access_level FROM collection_members WHERE collection_id = ? AND user_id = ?",
      {*id, user_id});
  // An unrecognised level text leaves level empty, as if no membership row existed.
  if (member) access.level = parse_level(member->text(0));
  // Organization members need a collection membership even to see the collection. Any other role
  // sees it with an empty level.
  if (!access.level && access.role == organizations::Role::member) {
    throw http::ApiError::not_found(kCollectionNotFound);
  }
  return access;
}

CollectionAccess require_level(Context& ctx, std::string_view collection_id,
                               const std::string& user_id, Level least,
                               const std::string& refusal, organizations::Intent intent) {
  CollectionAccess access = find_collection(ctx, collection_id, user_id, intent);
  if (!access.level) throw http::ApiError(403, kNotCollectionMember);
  // This relies on the enum's numeric order: with least = editor, a viewer (0 < 1) is refused
  // while an editor or a manager passes.
  if (static_cast<int>(*access.level) < static_cast<int>(least)) {
    throw http::ApiError(403, refusal);
  }
  return access;
}

}  // namespace orvelle::collections
