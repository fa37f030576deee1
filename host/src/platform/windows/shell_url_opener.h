// Opens URLs in their default handler with ShellExecuteEx, and shows files in Explorer.
#pragma once

#include "core/platform_services.h"

namespace orvelle::win {

class ShellUrlOpener : public UrlOpener {
 public:
  // Refuses, before the shell sees it, anything outside the URL opener's scheme allow-list:
  // the shell would run a program or open a file given a path instead of a URL.
  void open_url(const std::string& url) override;
  void reveal_file(const std::string& path) override;
};

}  // namespace orvelle::win
