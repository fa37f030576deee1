// The event streams open on this instance, by account, and the cap on how many one account may
// hold here. Notices from the database are handed to the streams of the account they name.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/events/notices.h"

namespace orvelle::events {

class Watcher {
 public:
  virtual ~Watcher() = default;
  // From any thread; must return quickly and not use the database.
  virtual void notice(Change change) = 0;
};

class EventHub {
 public:
  explicit EventHub(std::size_t per_account) : per_account_(per_account) {}

  // False (and nothing added) when the account holds its most streams already.
  bool add(const std::string& user_id, const std::shared_ptr<Watcher>& watcher);
  void remove(const std::string& user_id, const Watcher* watcher);
  // A notice's text as the database carries it.
  void deliver(const std::string& text);

 private:
  struct Entry {
    const Watcher* key;
    std::weak_ptr<Watcher> watcher;
  };
  std::size_t per_account_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<Entry>> streams_;
};

}  // namespace orvelle::events
