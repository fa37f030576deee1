/*
 * Streams long-lived GET responses, such as server-sent events, in pieces of up to 16 KiB through
 * a libsoup session with timeouts off. open() registers a heap Stream under the key and sends the
 * request. on_sent hands the head to callbacks.opened and starts the read loop, where on_read
 * passes each piece to callbacks.piece and reads again until an empty read or an error ends the
 * stream through callbacks.ended. close() and the destructor mark a stream closed and cancel it,
 * so the next callback to run frees it through finish() without calling any of its callbacks.
 */
#include "platform/linux/soup_stream_service.h"

#include <stdexcept>

#include "core/app_identity.h"

namespace orvelle::gtk {

// One stream's state, owned by the pending read: it is freed when the last callback of the
// request has run, which after close() is the cancelled read.
struct SoupStreamService::Stream {
  SoupStreamService* service;
  std::string key;
  SoupMessage* message = nullptr;
  GInputStream* body = nullptr;
  GCancellable* cancellable;
  StreamCallbacks callbacks;
  bool closed = false;  // close() ran: no callback may run any more
};

namespace {
// 16 * 1024 = 16384 bytes at most per read; a piece may be shorter.
constexpr gsize kPieceBytes = 16 * 1024;
}

SoupStreamService::SoupStreamService() {
  const std::string agent =
      std::string(identity::kProductName) + "/" + std::string(identity::kVersion) + " ";
  // A stream stays open for as long as the service keeps it: no idle timeout on this session.
  session_ = soup_session_new_with_options("user-agent", agent.c_str(), "timeout", 0,
                                           "idle-timeout", 0, nullptr);
}

SoupStreamService::~SoupStreamService() {
  for (auto& [key, stream] : open_) {
    stream->closed = true;
    g_cancellable_cancel(stream->cancellable);
  }
  soup_session_abort(session_);
  g_object_unref(session_);
}

void SoupStreamService::open(const std::string& key, HttpRequest request,
                             StreamCallbacks callbacks) {
  SoupMessage* message = soup_message_new("GET", request.url.c_str());
  if (!message) throw std::runtime_error("Invalid URL \"" + request.url + "\"");
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The event-stream type is added only when the caller sent no Accept header of its own.
  if (!soup_message_headers_get_one(headers, "Accept"))
    soup_message_headers_append(headers, "Accept", "text/event-stream");
  auto* stream = new Stream{this, key, message, nullptr, g_cancellable_new(), std::move(callbacks)};
  open_[key] = stream;
  soup_session_send_async(session_, message, G_PRIORITY_DEFAULT, stream->cancellable, on_sent,
                          stream);
}

void SoupStreamService::close(const std::string& key) {
  auto it = open_.find(key);
  if (it == open_.end()) return;
  it->second->closed = true;
  g_cancellable_cancel(it->second->cancellable);
  open_.erase(it);
}

void SoupStreamService::finish(Stream* stream) {
  // Closed streams are skipped: close() already erased them, and after the destructor the service
  // may be gone.
  if (!stream->closed) stream->service->open_.erase(stream->key);
  if (stream->body) g_object_unref(stream->body);
  g_object_unref(stream->message);
  g_object_unref(stream->cancellable);
  delete stream;
}

void SoupStreamService::on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  GError* error = nullptr;
  stream->body = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  // close() ran while the request was in flight: free the stream without telling anyone.
  if (stream->closed) {
    if (error) g_error_free(error);
    finish(stream);
    return;
  }
  if (!stream->body) {
    const std::string reason = error ? error->message : "The request failed";
    if (error) g_error_free(error);
    // The callback is moved out before finish() deletes the stream and run after, so it may open
    // the same key again.
    auto opened = std::move(stream->callbacks.opened);
    finish(stream);
    opened(reason);
    return;
  }
  HttpResponse head;
  head.status = soup_message_get_status(stream->message);
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(stream->message));
  const char *name = nullptr, *value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) head.headers.emplace_back(name, value);
  // `opened` may close the stream (an answer that is not a 2xx): the read below then ends it.
  stream->callbacks.opened(std::move(head));
  read_next(stream);
}

void SoupStreamService::read_next(Stream* stream) {
  g_input_stream_read_bytes_async(stream->body, kPieceBytes, G_PRIORITY_DEFAULT,
                                  stream->cancellable, on_read, stream);
}

void SoupStreamService::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (stream->closed) {
    if (bytes) g_bytes_unref(bytes);
    if (error) g_error_free(error);
    finish(stream);
    return;
  }
  gsize size = 0;
  const auto* piece = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  // A zero-length read is the end of the body; the reason is empty for a normal end and the error
  // text otherwise.
  if (!bytes || size == 0) {
    const std::string reason = error ? error->message : "";
    if (bytes) g_bytes_unref(bytes);
    if (error) g_error_free(error);
    auto ended = std::move(stream->callbacks.ended);
    finish(stream);
    ended(reason);
    return;
  }
  // The piece callback may call close(), which is checked right after.
  stream->callbacks.piece(std::string_view(piece ? piece : "", size));
  g_bytes_unref(bytes);
  if (stream->closed) {  // the piece closed it (an event over the limit)
    finish(stream);
    return;
  }
  read_next(stream);
}

}  // namespace orvelle::gtk
