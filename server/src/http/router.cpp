/*
 * Keeps the registered routes sorted by how many parameter segments they have, and matches an
 * incoming path against them segment by segment. add re-sorts after each registration, so dispatch
 * tries literal routes before parameterized ones. entries recovers registration order from each
 * route's order counter. dispatch turns every exception into a response: first through ApiError,
 * then through the optional translator, then as a generic 500.
 */
#include "http/router.h"

#include <algorithm>
#include <iostream>

namespace orvelle::http {

// Skips the leading '/'. "/a/b" gives ["a","b"], and "/" gives [""]. "/a/" gives ["a",""] before
// the trailing empty segment is dropped.
std::vector<std::string> Router::split(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 1;
  // `<=` lets a path ending in '/' produce that empty last segment, which the check below then
  // removes.
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  // A trailing slash leaves an empty last segment; "/a/" and "/a" are the same resource.
  if (out.size() > 1 && out.back().empty()) out.pop_back();
  return out;
}

void Router::add(std::string method, const std::string& pattern, Handler handler) {
  // The index before the push is the registration counter; it is kept in the route because the
  // sort below moves routes around.
  std::size_t order = routes_.size();
  routes_.push_back({std::move(method), split(pattern), std::move(handler), pattern, order});
  // Literal routes first so they shadow parameters at the same position.
  std::stable_sort(routes_.begin(), routes_.end(), [](const Route& a, const Route& b) {
    auto params = [](const Route& r) {
      return std::count_if(r.segments.begin(), r.segments.end(),
                           [](const std::string& s) { return !s.empty() && s.front() == '{'; });
    };
    return params(a) < params(b);
  });
}

std::vector<Router::Entry> Router::entries() const {
  std::vector<const Route*> sorted;
  for (const auto& route : routes_) sorted.push_back(&route);
  // Undoes the parameter-count sort so callers see routes in the order they were added.
  std::sort(sorted.begin(), sorted.end(),
            [](const Route* a, const Route* b) { return a->order < b->order; });
  std::vector<Entry> out;
  for (const auto* route : sorted) out.push_back({route->method, route->pattern});
  return out;
}

Response Router::dispatch(Request& request) const {
  try {
    auto segments = split(request.path);
    bool path_known = false;
    for (const auto& route : routes_) {
      // Segment counts must match exactly; a parameter never spans several segments.
      if (route.segments.size() != segments.size()) continue;
      std::map<std::string, std::string> params;
      bool match = true;
      for (std::size_t i = 0; i < segments.size() && match; ++i) {
        const auto& want = route.segments[i];
        // A parameter matches any non-empty segment and is stored under the text between the
        // braces: "{id}" against "42" sets id = "42".
        if (!want.empty() && want.front() == '{') {
          if (segments[i].empty())
            match = false;
          else
            params[want.substr(1, want.size() - 2)] = segments[i];
        } else if (want != segments[i]) {
          match = false;
        }
      }
      if (!match) continue;
      // Set even when the method differs, so a known path answers 405 rather than 404.
      path_known = true;
      if (route.method != request.method) continue;
      // Parameters reach the request only for the route that is actually called.
      request.params = std::move(params);
      return route.handler(request);
    }
    if (path_known)
      return error_response(405, "This address does not accept " + request.method + " requests.");
    return error_response(404, "There is nothing at this address.");
  } catch (const ApiError& e) {
    return e.response();
  } catch (const std::exception& e) {
    // The log gets the internal text; the caller never does.
    std::cerr << "error: " << request.method << " " << request.path << ": " << e.what() << "\n";
    // A translator that returns nullopt leaves the failure to the generic 500 below.
    if (translator_) {
      if (auto response = translator_(e)) return std::move(*response);
    }
    return error_response(500, "Something went wrong on our side. Try again in a moment.");
  }
}

}  // namespace orvelle::http
