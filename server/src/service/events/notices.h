// The notices that wake event streams, as the database's channel carries them: "<user id> <what>".
// They name only whose streams to wake and why, never item data.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvelle::events {

inline constexpr const char* kChannel = "orvelle_vault";

enum class Change {
  vault,     // the account's vault revision may have moved
  items,     // an organization item the account can see changed, appeared or went away
  sessions,  // one of the account's sessions may have ended
  anything,  // notices may have been lost: look at everything again
};

struct Notice {
  std::string user_id;
  Change change = Change::anything;
};

std::string notice_text(const Notice& notice);
// Empty text is `anything` for every account (no user id); unknown text is none.
std::optional<Notice> read_notice(std::string_view text);

}  // namespace orvelle::events
