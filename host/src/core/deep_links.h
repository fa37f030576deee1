// Deep links under the `orvelle:` scheme: the links the process was started with, and links a
// later start hands to the running instance.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvelle {

class DeepLinks {
 public:
  // What to do with a batch of URIs handed to the program.
  struct Outcome {
    std::vector<std::string> links;     // the `orvelle:` links among them, in order
    std::vector<std::string> rejected;  // everything else, to be reported and dropped
    bool announce = false;              // true: deliver `links` as new links to the pages
  };

  // The first batch, before the windows exist, becomes the start links; later non-empty batches
  // are announced.
  Outcome open(const std::vector<std::string>& uris);
  // Marks the start as over: any later batch is announced, even when there was no first batch.
  void finish_start() { started_ = true; }

  // The links the process was started with, or nullopt when there were none.
  std::optional<std::vector<std::string>> start_links() const;
  // The start links, handed out once: a link acts for the first page that asks (the unlocked
  // main window), not again after a lock and unlock or a reload, possibly for another account.
  std::optional<std::vector<std::string>> take_start_links();

  static bool is_deep_link(const std::string& uri);

 private:
  std::vector<std::string> start_links_;
  bool started_ = false;
};

}  // namespace orvelle
