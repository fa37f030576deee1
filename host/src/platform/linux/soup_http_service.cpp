/*
 * Sends one-shot HTTP requests asynchronously through a libsoup session and hands each result to a
 * callback as an HttpOutcome holding either a response or an error text. send() builds the
 * message, records a fresh cancellable in in_flight_ under the caller's key, and passes a heap
 * Pending record as callback data. on_finished takes ownership of that record, removes the key
 * only if it still maps to its own cancellable, and copies status, headers and body. cancel()
 * works through in_flight_, and a cancelled request reports kRequestCancelled.
 */
#include "platform/linux/soup_http_service.h"

#include <memory>
#include <stdexcept>

#include "core/app_identity.h"

namespace orvelle::gtk {

// Carries what on_finished needs; it holds its own references to the message and cancellable until
// on_finished drops them.
struct SoupHttpService::Pending {
  SoupHttpService* service;
  std::string key;
  SoupMessage* message;
  GCancellable* cancellable;
  std::function<void(HttpOutcome)> done;
};

SoupHttpService::SoupHttpService() {
  const std::string agent =
      std::string(identity::kProductName) + "/" + std::string(identity::kVersion) + " ";
  // The trailing space makes libsoup append its own product token.
  session_ = soup_session_new_with_options("user-agent", agent.c_str(), nullptr);
}

SoupHttpService::~SoupHttpService() {
  for (auto& [key, cancellable] : in_flight_) g_cancellable_cancel(cancellable);
  soup_session_abort(session_);
  g_object_unref(session_);
}

void SoupHttpService::send(const std::string& key, HttpRequest request,
                           std::function<void(HttpOutcome)> done) {
  SoupMessage* message = soup_message_new(request.method.c_str(), request.url.c_str());
  // An unparsable URL throws before anything is recorded or sent.
  if (!message) throw std::runtime_error("Invalid URL \"" + request.url + "\"");
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  for (const auto& [name, value] : request.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (request.body) {
    GBytes* body = g_bytes_new(request.body->data(), request.body->size());
    // A null content type keeps the page's own Content-Type header.
    soup_message_set_request_body_from_bytes(message, nullptr, body);
    g_bytes_unref(body);
  }
  GCancellable* cancellable = g_cancellable_new();
  // A second send under the same key replaces the entry, so cancel(key) then reaches only the
  // newest request.
  in_flight_[key] = cancellable;
  auto* pending = new Pending{this, key, message, cancellable, std::move(done)};
  soup_session_send_and_read_async(session_, message, G_PRIORITY_DEFAULT, cancellable, on_finished,
                                   pending);
}

void SoupHttpService::cancel(const std::string& key) {
  auto it = in_flight_.find(key);
  if (it != in_flight_.end()) g_cancellable_cancel(it->second);
}

void SoupHttpService::on_finished(GObject* source, GAsyncResult* result, gpointer data) {
  // Owning the record here frees it on every path out of this function.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);

  auto it = pending->service->in_flight_.find(pending->key);
  // The pointer comparison keeps an older request's completion from removing a newer request that
  // reused its key.
  if (it != pending->service->in_flight_.end() && it->second == pending->cancellable)
    pending->service->in_flight_.erase(it);

  HttpOutcome outcome;
  if (!body) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    outcome = cancelled ? std::string(kRequestCancelled)
                        : std::string(error ? error->message : "The request failed");
  } else {
    HttpResponse response;
    response.status = soup_message_get_status(pending->message);
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_message_get_response_headers(pending->message));
    const char *name = nullptr, *value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
      response.headers.emplace_back(name, value);
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    // An empty body may come back as a null pointer; the empty literal keeps assign valid with
    // size 0.
    response.body.assign(bytes ? bytes : "", size);
    g_bytes_unref(body);
    outcome = std::move(response);
  }
  if (error) g_error_free(error);
  g_object_unref(pending->message);
  g_object_unref(pending->cancellable);
  // done runs last, after the map and references are settled, so it may send again under the same
  // key.
  pending->done(std::move(outcome));
}

}  // namespace orvelle::gtk
