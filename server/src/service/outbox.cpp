#include "service/outbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace orvelle {

void Outbox::deliver(const std::string& to, const std::string& subject, const std::string& body) {
  std::string message = "To: " + to + "\nSubject: " + subject + "\n\n" + body + "\n\n";
  std::lock_guard lock(mutex_);
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::runtime_error("Could not open the outbox " + path_ + ": " + std::strerror(errno));
  }
  // Several service instances on one machine may share the file: one message at a time.
  ::flock(fd, LOCK_EX);
  std::size_t written = 0;
  while (written < message.size()) {
    ssize_t n = ::write(fd, message.data() + written, message.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = errno;
      ::close(fd);
      throw std::runtime_error("Could not write the outbox " + path_ + ": " + std::strerror(err));
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // The link itself stays out of the log: it is a credential for the account.
  std::cerr << "mail for " << to << " (\"" << subject << "\") written to " << path_ << "\n";
}

}  // namespace orvelle
