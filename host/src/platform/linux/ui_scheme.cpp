/*
 * Answers WebKit requests on the pages' URI scheme from compiled-in GResources. serve() refuses
 * URLs that is_page_url rejects, maps the path to a resource name, tries route_fallback_resource
 * when that name is absent, and streams the resource with its content type. Every answer, 404s
 * included, passes through finish(), which attaches a fixed set of security and caching headers.
 */
#include "platform/linux/ui_scheme.h"

#include <string>

#include "core/page_assets.h"

namespace orvelle::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, int status,
            const char* reason, std::string_view content_type) {
  // length is the exact byte count of the stream, or the 404 text's length.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Once explicit headers are set they are the response's headers: the type must be among them,
  // or "nosniff" makes the engine refuse style sheets.
  soup_message_headers_append(headers, "Content-Type", std::string(content_type).c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request holds what it needs once finished; this drops the local reference.
  g_object_unref(response);
}

void not_found(WebKitURISchemeRequest* request) {
  static constexpr char kText[] = "Not found";
  // sizeof kText - 1 drops the terminating NUL, giving a length of 9.
  GInputStream* stream = g_memory_input_stream_new_from_data(kText, sizeof kText - 1, nullptr);
  finish(request, stream, sizeof kText - 1, 404, "Not Found", "text/plain");
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  if (!is_page_url(webkit_uri_scheme_request_get_uri(request))) return not_found(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as the root.
  const char* request_path = path ? path : "/";
  auto resource = asset_resource_path(request_path);
  if (!resource) return not_found(request);

  gsize size = 0;
  // Records the resource's size for the response length; after a fallback, size is the fallback's.
  auto exists = [&size](const std::string& name) {
    return g_resources_get_info(name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &size, nullptr,
                                nullptr);
  };
  if (!exists(*resource)) {
    resource = route_fallback_resource(request_path);
    if (!resource || !exists(*resource)) return not_found(request);
  }
  GInputStream* stream =
      g_resources_open_stream(resource->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  // Opening can still fail after the lookup; the answer is then a 404 too.
  if (!stream) return not_found(request);
  finish(request, stream, static_cast<gint64>(size), 200, "OK", content_type_for(*resource));
  g_object_unref(stream);
}

}  // namespace

void register_ui_scheme(WebKitWebContext* context) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked secure so pages on this scheme count as a secure context.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace orvelle::gtk
