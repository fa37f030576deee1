// The service sends no mail: messages (verification links) are appended to a local outbox file
// that only the owner can read, and one log line says where to look. The file stands in for a
// mail relay: several instances give it the same --outbox path. Messages are not queued in the
// database because they carry live verification links, which the database never holds.
#pragma once

#include <mutex>
#include <string>

namespace orvelle {

class Outbox {
 public:
  explicit Outbox(std::string path) : path_(std::move(path)) {}
  void deliver(const std::string& to, const std::string& subject, const std::string& body);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;
};

}  // namespace orvelle
