// A request as handlers see it: decoded path, query and path parameters, the body text and the
// few headers the service reads.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orvelle::http {

struct Request {
  std::string method;  // upper case: GET, POST, PUT, PATCH, DELETE
  std::string path;    // percent-decoded, without the query
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> params;   // filled by the router from `{name}` segments
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string client_address;

  std::string header(std::string_view name) const;
  std::string param(const std::string& name) const;
};

// Splits a request target into its decoded path and query; false when it is not well formed.
bool parse_target(std::string_view target, std::string& path,
                  std::map<std::string, std::string>& query);
bool percent_decode(std::string_view in, std::string& out, bool plus_is_space);

}  // namespace orvelle::http
