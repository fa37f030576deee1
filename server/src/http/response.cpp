/*
 * Builds Response values: JSON, text and HTML bodies, an empty 204, and the JSON error bodies that
 * ApiError and error_response produce. Each factory fills the fields in declaration order (status,
 * content type, body, extra headers, stream) and leaves the stream null.
 */
#include "http/response.h"

namespace orvelle::http {

Response Response::json(unsigned status, const nlohmann::json& body) {
  // dump(-1) gives compact output, and error_handler_t::replace puts U+FFFD in place of invalid
  // UTF-8 instead of throwing while the response is built.
  return {status,
          "application/json; charset=utf-8",
          body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
          {},
          nullptr};
}

Response Response::ordered_json(unsigned status, const nlohmann::ordered_json& body) {
  // ordered_json keeps members in insertion order, which ApiError::response relies on to keep
  // "message" first.
  return {status,
          "application/json; charset=utf-8",
          body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
          {},
          nullptr};
}

// The empty content type marks the response as having no body.
Response Response::no_content() { return {204, "", "", {}, nullptr}; }

Response Response::text(unsigned status, std::string body, std::string content_type) {
  return {status, std::move(content_type), std::move(body), {}, nullptr};
}

Response Response::html(unsigned status, std::string body) {
  Response r{status, "text/html; charset=utf-8", std::move(body), {}, nullptr};
  // Pages are self-contained: scripts only from this origin, no framing.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                         "frame-ancestors 'none'; form-action 'self'");
  return r;
}

Response ApiError::response() const {
  // "message" goes in first, then "errors" only when it is a non-empty object (the default null is
  // left out), then each detail. A detail named "message" or "errors" would overwrite those
  // members. For example, ApiError(409, m).with("vault_revision", 42) answers {"message": m,
  // "vault_revision": 42}.
  nlohmann::ordered_json body = {{"message", what()}};
  if (errors_.is_object() && !errors_.empty()) body["errors"] = errors_;
  for (const auto& [key, value] : details_.items()) body[key] = value;
  return Response::ordered_json(status_, body);
}

Response error_response(unsigned status, const std::string& message) {
  // A single member, so the unordered json type is enough here.
  return Response::json(status, {{"message", message}});
}

}  // namespace orvelle::http
