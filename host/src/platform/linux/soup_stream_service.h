// Long-lived GETs read piece by piece (server-sent events): libsoup 3 on the GTK main loop.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <memory>
#include <string>

#include "core/platform_services.h"

namespace orvelle::gtk {

class SoupStreamService : public StreamService {
 public:
  SoupStreamService();
  ~SoupStreamService() override;
  SoupStreamService(const SoupStreamService&) = delete;
  SoupStreamService& operator=(const SoupStreamService&) = delete;

  void open(const std::string& key, HttpRequest request, StreamCallbacks callbacks) override;
  void close(const std::string& key) override;

 private:
  struct Stream;
  static void on_sent(GObject* source, GAsyncResult* result, gpointer data);
  static void on_read(GObject* source, GAsyncResult* result, gpointer data);
  // Static because they reach the service only through Stream::service, which finish() uses only
  // while the stream is not closed.
  static void read_next(Stream* stream);
  static void finish(Stream* stream);

  SoupSession* session_;
  // Streams still open, by key; an entry goes on close() or when finish() ends a stream that was
  // not closed. The pointers are owned by the pending callback, not by this map.
  std::map<std::string, Stream*> open_;
};

}  // namespace orvelle::gtk
