/*
 * Keeps the streams registered on this instance, per account, and fans notices out to them.
 * Streams are held weakly under a mutex. deliver copies the live ones out under the lock and calls
 * them after it is released.
 */
#include "service/events/event_hub.h"

#include <algorithm>

namespace orvelle::events {

bool EventHub::add(const std::string& user_id, const std::shared_ptr<Watcher>& watcher) {
  std::lock_guard lock(mutex_);
  auto& entries = streams_[user_id];
  if (entries.size() >= per_account_) return false;
  // The raw pointer is kept beside the weak one so remove can still match the entry after the
  // stream's last owner has let go.
  entries.push_back({watcher.get(), watcher});
  return true;
}

void EventHub::remove(const std::string& user_id, const Watcher* watcher) {
  std::lock_guard lock(mutex_);
  auto found = streams_.find(user_id);
  if (found == streams_.end()) return;
  auto& entries = found->second;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [watcher](const Entry& e) { return e.key == watcher; }),
                entries.end());
  // An account with no streams left drops out of the map, and its next add starts counting from
  // zero.
  if (entries.empty()) streams_.erase(found);
}

void EventHub::deliver(const std::string& text) {
  auto notice = read_notice(text);
  if (!notice) return;
  std::vector<std::shared_ptr<Watcher>> woken;
  {
    std::lock_guard lock(mutex_);
    auto collect = [&woken](const std::vector<Entry>& entries) {
      for (const auto& e : entries)
        if (auto w = e.watcher.lock()) woken.push_back(std::move(w));
    };
    // A notice without a user id wakes the streams of every account.
    if (notice->user_id.empty()) {
      for (const auto& [user, entries] : streams_) collect(entries);
    } else if (auto found = streams_.find(notice->user_id); found != streams_.end()) {
      collect(found->second);
    }
  }
  // Outside the lock: a stream released here may remove itself from the hub.
  for (const auto& w : woken) w->notice(notice->change);
}

}  // namespace orvelle::events
