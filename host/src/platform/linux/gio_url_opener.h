// Opens URLs in their default handler and shows files in the file manager, through GIO.
#pragma once

#include "core/platform_services.h"

namespace orvelle::gtk {

class GioUrlOpener : public UrlOpener {
 public:
  void open_url(const std::string& url) override;
  void reveal_file(const std::string& path) override;
};

}  // namespace orvelle::gtk
