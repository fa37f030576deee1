/*
 * Turns account changes into text notices on the database channel and parses them back. Each
 * signal function picks its accounts, either directly or through a membership query, and send()
 * writes one notice per account: the user id, a space, then the change word. read_notice() parses
 * that same form, so the two must stay in step.
 */
#include "service/events/signals.h"

namespace orvelle::events {

namespace {

constexpr std::string_view kVault = "vault";
constexpr std::string_view kItems = "items";
constexpr std::string_view kSessions = "sessions";

// Every signal goes through here, one notice per account. For example, user u1 with Change::items
// becomes "u1 items" on kChannel.
void send(Context& ctx, const std::string& user_id, Change change) {
  ctx.db.notify(kChannel, notice_text({user_id, change}));
}

}  // namespace

std::string notice_text(const Notice& notice) {
  std::string_view what = notice.change == Change::vault    ? kVault
                          : notice.change == Change::items  ? kItems
                          : notice.change == Change::sessions ? kSessions
                                                              : std::string_view();
  return notice.user_id + " " + std::string(what);
}

// Parses the text that notice_text builds. The user id runs up to the first space, so "u1 vault"
// gives {u1, vault}. "u1", " items" and "u1 other" give none, while an empty text gives a default
// Notice rather than none.
std::optional<Notice> read_notice(std::string_view text) {
  if (text.empty()) return Notice{};
  auto space = text.find(' ');
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  Notice notice{std::string(text.substr(0, space)), Change::anything};
  auto what = text.substr(space + 1);
  if (what == kVault) {
    notice.change = Change::vault;
  } else if (what == kItems) {
    notice.change = Change::items;
  } else if (what == kSessions) {
    notice.change = Change::sessions;
  } else {
    return std::nullopt;
  }
  return notice;
}

void vault_changed_signal(Context& ctx, const std::string& user_id) {
  send(ctx, user_id, Change::vault);
}

void sessions_changed_signal(Context& ctx, const std::string& user_id) {
  send(ctx, user_id, Change::sessions);
}

void account_items_signal(Context& ctx, const std::string& user_id) {
  send(ctx, user_id, Change::items);
}

void collection_items_signal(Context& ctx, std::int64_t collection_id) {
  for (const auto& row : ctx.db.query(
           "SELECT user_id FROM collection_members WHERE collection_id = ?", {collection_id})) {
    send(ctx, row.text(0), Change::items);
  }
}

// DISTINCT gives a member of two collections that both hold the item one notice, not two.
void org_item_signal(Context& ctx, const std::string& item_id) {
  for (const auto& row : ctx.db.query(
           "SELECT DISTINCT m.user_id FROM collection_items l JOIN collection_members m ON "
           "m.collection_id = l.collection_id WHERE l.item_id = ?",
           {item_id})) {
    send(ctx, row.text(0), Change::items);
  }
}

void organization_items_signal(Context& ctx, const std::string& organization_id) {
  for (const auto& row :
       ctx.db.query("SELECT user_id FROM organization_members WHERE organization_id = ?",
                    {organization_id})) {
    send(ctx, row.text(0), Change::items);
  }
}

}  // namespace orvelle::events
