// Notices within one process: who listens on which channel, and the notices a transaction has
// sent but not yet committed. The SQLite engine hears only its own process, so this is all it has.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "storage/database.h"

namespace orvelle::storage {

class LocalNotices {
 public:
  using Callback = std::function<void(const std::string&)>;

  std::unique_ptr<Database::Listening> listen(const std::string& channel, Callback on_notice);
  // Hands `payload` to every listener of `channel` now.
  void deliver(const std::string& channel, const std::string& payload);

  // Held back until the transaction that sent them commits; each distinct notice once.
  void hold(const std::string& channel, const std::string& payload);
  void deliver_held();
  void drop_held();

 private:
  struct Listener {
    std::string channel;
    Callback on_notice;
  };
  class Handle;
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::list<Listener>> listeners_ = std::make_shared<std::list<Listener>>();
  std::mutex held_mutex_;
  std::vector<std::pair<std::string, std::string>> held_;
};

}  // namespace orvelle::storage
