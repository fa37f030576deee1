// libFuzzer target: a request body as the routes read it. The first byte picks the reader, the
// rest is the body. Every reader must refuse bad input with an ApiError (or its own answer) whose
// response is a JSON object, and never crash; what it accepts must hold the promised shape.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/json_body.h"
#include "http/response.h"
#include "service/collections/rotation_bundle.h"
#include "service/collections/wraps.h"
#include "service/organizations/validation.h"
#include "service/service_accounts/redirect_uris.h"

namespace {

using namespace orvelle;

void require(bool condition) {
  if (!condition) std::abort();
}

// The refusal must reach the client as a JSON object with a message.
void check_refusal(const http::ApiError& error) {
  const auto response = error.response();
  const auto body = nlohmann::json::parse(response.body, nullptr, false);
  require(body.is_object() && body.contains("message") && body["message"].is_string());
  require(response.status >= 400 && response.status < 500);
}

// The fields a typical handler reads, each kind once, then `finish`.
void read_fields(const http::Request& request) {
  http::JsonBody body(request);
  const auto name = body.required_string("name", "Name");
  const auto email = body.optional_string("email", "Email address");
  const auto revision = body.required_integer("revision", "Revision");
  const auto version = body.optional_integer("key_version", "Key version");
  const auto accepted = body.required_bool("accepted", "Acceptance");
  const auto secret = body.optional_bool("secret", "Secret");
  body.accept("payload");
  body.finish();
  // Accepted: everything required was there with the right type.
  require(revision.has_value() && accepted.has_value());
  require(body.raw().at("name").get<std::string>() == name);
  if (email) require(body.raw().at("email").is_string());
  (void)version, (void)secret;
}

void read_rotation(const http::Request& request) {
  http::JsonBody body(request);
  const auto bundle = collections::read_rotation_bundle(body.raw());
  collections::RotationTarget target;
  target.key_version = bundle.key_version;
  for (const auto& m : bundle.members) target.members.insert(m.user_id);
  for (const auto& s : bundle.service_accounts) target.service_accounts.insert(s.service_account_id);
  for (const auto& i : bundle.items) target.items.insert(i.vault_item_id);
  collections::check_rotation_bundle(bundle, target);
  // Accepted: every id once and every wrap well formed.
  require(target.members.size() == bundle.members.size());
  for (const auto& i : bundle.items)
    require(collections::is_item_wrap(i.wrapped_item_key, i.wrapped_item_key_iv));
}

void read_redirects(const http::Request& request) {
  http::JsonBody body(request);
  std::vector<std::string> uris;
  const nlohmann::json& value =
      body.has("redirect_uris") ? body.raw().at("redirect_uris") : body.raw();
  if (auto problem = service_accounts::read_redirect_uris(value, uris)) {
    require(!problem->empty() && uris.empty());
    return;
  }
  require(!uris.empty() && uris.size() <= service_accounts::kMaxRedirectUris);
  for (const auto& uri : uris) require(!service_accounts::redirect_uri_problem(uri));
}

// The text checks the organization and collection routes run on single fields.
void check_texts(std::string_view text) {
  if (auto name = organizations::clean_name(text)) {
    require(!name->empty() && name->size() <= text.size());
    require(organizations::clean_name(*name) == name);
  }
  organizations::is_sealed_value_json(text);
  organizations::is_rsa_wrap(text);
  const auto bar = text.find('|');
  collections::is_item_wrap(text.substr(0, bar),
                            bar == std::string_view::npos ? "" : text.substr(bar + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  http::Request request;
  request.method = "POST";
  request.body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0: read_fields(request); break;
      case 1: read_rotation(request); break;
      case 2: read_redirects(request); break;
      default: check_texts(request.body); break;
    }
  } catch (const http::ApiError& error) {
    check_refusal(error);
  }
  return 0;
}
