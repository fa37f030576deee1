// Maps a method and a path pattern ("/api/vault/items/{id}") to a handler. Literal segments win
// over parameters, so "/api/sessions/other" is never taken for a session id.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/request.h"
#include "http/response.h"

namespace orvelle::http {

using Handler = std::function<Response(Request&)>;

class Router {
 public:
  void add(std::string method, const std::string& pattern, Handler handler);
  // Never throws: handler failures become their error bodies, anything unexpected a 500.
  Response dispatch(Request& request) const;
  // Gives failures no handler expected a response of their own (storage out of reach is a 503,
  // not a 500); those it declines stay 500. They are logged either way.
  using ErrorTranslator = std::function<std::optional<Response>(const std::exception&)>;
  void translate_errors(ErrorTranslator translator) { translator_ = std::move(translator); }

  // Every registered method and pattern, in registration order (for the authorization matrix,
  // which must list each one).
  struct Entry {
    std::string method;
    std::string pattern;
  };
  std::vector<Entry> entries() const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{name}" marks a parameter
    Handler handler;
    std::string pattern;
    std::size_t order = 0;
  };
  static std::vector<std::string> split(const std::string& path);
  std::vector<Route> routes_;
  ErrorTranslator translator_;
};

}  // namespace orvelle::http
