// libFuzzer target: what the service makes of a request before a handler runs. The input is a
// request line target, a newline, then header lines ("name: value"), as they come out of Beast's
// parser; the target is split and percent-decoded, the headers lower-cased as the connection
// does, and the router matches the path against patterns of the kinds the service registers.
// Nothing may crash; a matched route must have every parameter non-empty and taken from the path.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/router.h"

namespace {

using namespace orvelle::http;

void require(bool condition) {
  if (!condition) std::abort();
}

// Echoes the parameters it was given, so the check below sees what the router matched.
Response echo(Request& request) {
  nlohmann::json params = nlohmann::json::object();
  for (const auto& [name, value] : request.params) {
    require(!value.empty() && value.find('/') == std::string::npos);
    require(request.path.find(value) != std::string::npos);
    params[name] = value;
  }
  return Response::json(200, params);
}

Response refuse(Request&) { throw ApiError(422, "Refused."); }
Response fail(Request&) { throw std::runtime_error("storage unavailable"); }

const Router& router() {
  static const Router instance = [] {
    Router r;
    r.add("GET", "/api/vault/items", echo);
    r.add("GET", "/api/vault/items/{id}", echo);
    r.add("PUT", "/api/vault/items/{id}", refuse);
    r.add("GET", "/api/sessions/other", echo);
    r.add("DELETE", "/api/sessions/{id}", echo);
    r.add("GET", "/api/organizations/{org}/collections/{id}/grants/{user}", echo);
    r.add("POST", "/api/organizations/{org}/collections", fail);
    r.add("GET", "/", echo);
    r.translate_errors([](const std::exception&) { return error_response(503, "Unavailable."); });
    return r;
  }();
  return instance;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line_end = input.find('\n');
  const std::string_view target = input.substr(0, line_end);
  std::string_view headers =
      line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  Request request;
  if (!parse_target(target, request.path, request.query)) return 0;
  require(request.path.find('\0') == std::string::npos);
  for (const auto& [key, value] : request.query)
    require(key.find('\0') == std::string::npos && value.find('\0') == std::string::npos);

  while (!headers.empty()) {
    const auto end = headers.find('\n');
    const std::string_view line = headers.substr(0, end);
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers[lower(line.substr(0, colon))] = std::string(line.substr(colon + 1));
  }

  static const char* const kMethods[] = {"GET", "PUT", "DELETE", "POST"};
  request.method = kMethods[size % 4];
  const Response response = router().dispatch(request);
  require(response.status == 200 || response.status == 404 || response.status == 405 ||
          response.status == 422 || response.status == 503);
  return 0;
}
