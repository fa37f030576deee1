/*
 * Text checks on client input that use no database. clean_name trims ASCII white space and counts
 * UTF-8 characters. The two key checks confirm only the shape and decoded lengths of ciphertext
 * the service cannot open.
 */
#include "service/organizations/validation.h"

#include <nlohmann/json.hpp>

#include "crypto/crypto.h"

namespace orvelle::organizations {

namespace {

constexpr std::size_t kMaxSealedValueText = 4096;
constexpr std::size_t kGcmTagBytes = 16;
constexpr std::size_t kIvBytes = 12;
constexpr std::size_t kRsa2048Bytes = 256;

bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::optional<std::string> clean_name(std::string_view name, std::size_t max_chars) {
  while (!name.empty() && is_space(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
  while (!name.empty() && is_space(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
  std::size_t chars = 0;
  for (unsigned char c : name) {
    // Control bytes and DEL are refused anywhere, including tabs and newlines inside the name.
    // Trimming has already removed them from the ends.
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    if ((c & 0xC0) != 0x80) ++chars;  // every byte but UTF-8 continuation bytes starts one
  }
  if (chars == 0 || chars > max_chars) return std::nullopt;
  return std::string(name);
}

bool is_sealed_value_json(std::string_view text) {
  // The size cap comes before parsing. Parsing with exceptions off yields a discarded value, which
  // is_object rejects.
  if (text.empty() || text.size() > kMaxSealedValueText) return false;
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object() || value.size() != 2) return false;
  auto ciphertext = value.find("ciphertext");
  auto iv = value.find("iv");
  if (ciphertext == value.end() || iv == value.end() || !ciphertext->is_string() ||
      !iv->is_string()) {
    return false;
  }
  std::string bytes;
  if (!crypto::base64_decode(ciphertext->get<std::string>(), bytes) || bytes.size() < kGcmTagBytes)
    return false;
  return crypto::base64_decode(iv->get<std::string>(), bytes) && bytes.size() == kIvBytes;
}

bool is_rsa_wrap(std::string_view text) {
  std::string bytes;
  return text.size() < 1024 && crypto::base64_decode(text, bytes) && bytes.size() == kRsa2048Bytes;
}

}  // namespace orvelle::organizations
