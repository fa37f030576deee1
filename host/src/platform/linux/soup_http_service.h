// The HTTP client the pages use: libsoup 3, asynchronous on the GTK main loop.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <string>

#include "core/platform_services.h"

namespace orvelle::gtk {

class SoupHttpService : public HttpService {
 public:
  SoupHttpService();
  ~SoupHttpService() override;
  SoupHttpService(const SoupHttpService&) = delete;
  SoupHttpService& operator=(const SoupHttpService&) = delete;

  void send(const std::string& key, HttpRequest request,
            std::function<void(HttpOutcome)> done) override;
  void cancel(const std::string& key) override;

 private:
  struct Pending;
  static void on_finished(GObject* source, GAsyncResult* result, gpointer data);

  SoupSession* session_;
  std::map<std::string, GCancellable*> in_flight_;
};

}  // namespace orvelle::gtk
