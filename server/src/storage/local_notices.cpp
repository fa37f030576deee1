/*
 * Delivers notices within one process. listen adds a channel and callback to a shared list and
 * returns a Handle, which removes that entry when it is destroyed. hold queues notices without
 * duplicates; deliver_held later sends them to the matching listeners, and drop_held discards them
 * unsent.
 */
#include "storage/local_notices.h"

#include <algorithm>

namespace orvelle::storage {

// Removes its listener when destroyed; it shares the list so that it may outlive the engine.
class LocalNotices::Handle : public Database::Listening {
 public:
  Handle(std::shared_ptr<std::mutex> mutex, std::shared_ptr<std::list<Listener>> listeners,
         std::list<Listener>::iterator at)
      : mutex_(std::move(mutex)), listeners_(std::move(listeners)), at_(at) {}
  ~Handle() override {
    std::lock_guard lock(*mutex_);
    // Erasing by iterator works because std::list iterators stay valid while other entries are
    // added or removed.
    listeners_->erase(at_);
  }

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<std::list<Listener>> listeners_;
  std::list<Listener>::iterator at_;
};

std::unique_ptr<Database::Listening> LocalNotices::listen(const std::string& channel,
                                                          Callback on_notice) {
  std::lock_guard lock(*mutex_);
  auto at = listeners_->insert(listeners_->end(), Listener{channel, std::move(on_notice)});
  return std::make_unique<Handle>(mutex_, listeners_, at);
}

void LocalNotices::deliver(const std::string& channel, const std::string& payload) {
  // Under the lock, so a listener being removed is never called after its handle is gone.
  std::lock_guard lock(*mutex_);
  for (const auto& listener : *listeners_) {
    // The mutex is held while on_notice runs, so a callback that calls listen, or drops a handle
    // on the same object, would block on that same mutex.
    if (listener.channel == channel) listener.on_notice(payload);
  }
}

void LocalNotices::hold(const std::string& channel, const std::string& payload) {
  std::lock_guard lock(held_mutex_);
  auto notice = std::make_pair(channel, payload);
  // An identical channel and payload pair is held only once. Holding ("items", "x") twice delivers
  // it a single time.
  if (std::find(held_.begin(), held_.end(), notice) == held_.end()) held_.push_back(notice);
}

void LocalNotices::deliver_held() {
  std::vector<std::pair<std::string, std::string>> held;
  {
    std::lock_guard lock(held_mutex_);
    // The queue is swapped out under held_mutex_ and delivered after that lock is released, so
    // deliver never holds both mutexes at once.
    held.swap(held_);
  }
  for (const auto& [channel, payload] : held) deliver(channel, payload);
}

void LocalNotices::drop_held() {
  std::lock_guard lock(held_mutex_);
  held_.clear();
}

}  // namespace orvelle::storage
