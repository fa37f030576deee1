/*
 * Stores each account's sealed vault copy as a file made of a magic line, a one-line JSON header
 * holding salt and iteration count, and then the sealed bytes. path_of names the file by a SHA-256
 * of the service address and the normalised e-mail, so read, write and remove for the same e-mail
 * and address always meet the same file. read deletes any file that does not parse; write checks
 * its input before building and saving the bytes; remove_all deletes every name that contains the
 * suffix.
 */
#include "core/vault_cache.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <nlohmann/json.hpp>

namespace orvelle {
namespace {

// First line of every file; the format may change with the number.
constexpr std::string_view kMagic = "orvelle-vault-copy 1\n";
constexpr char kSuffix[] = ".vault";
// Salt and iteration count fit in far less; a longer header is damage.
constexpr std::size_t kMaxHeaderBytes = 4096;

std::string normalized_email(std::string_view email) {
  while (!email.empty() && g_ascii_isspace(email.front())) email.remove_prefix(1);
  while (!email.empty() && g_ascii_isspace(email.back())) email.remove_suffix(1);
  std::string lowered(email);
  for (char& c : lowered) c = g_ascii_tolower(c);
  return lowered;
}

std::optional<CachedVault> parse(std::string_view bytes) {
  // The total size is bounded before any scanning, using the same limit as the payload check
  // below.
  if (bytes.size() > kMagic.size() + kMaxHeaderBytes + kVaultCacheMaxBytes) return std::nullopt;
  if (bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  bytes.remove_prefix(kMagic.size());
  // The newline is searched for only within the first kMaxHeaderBytes, so a header with no newline
  // there is refused.
  const std::size_t end = bytes.substr(0, kMaxHeaderBytes).find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  // Parsing with exceptions off yields a discarded value on bad JSON; it is not an object, so it
  // falls into the refusal below.
  const auto header = nlohmann::json::parse(bytes.substr(0, end), nullptr, false);
  if (!header.is_object() || !header.contains("salt") || !header["salt"].is_string() ||
      !header.contains("kdfIterations") || !header["kdfIterations"].is_number_integer())
    return std::nullopt;
  CachedVault vault;
  vault.salt = header["salt"].get<std::string>();
  vault.kdf_iterations = header["kdfIterations"].get<long long>();
  vault.sealed = std::string(bytes.substr(end + 1));
  // These are the same rules write enforces, so only a file write could have produced reads back.
  if (vault.salt.empty() || vault.kdf_iterations <= 0 || vault.sealed.empty() ||
      vault.sealed.size() > kVaultCacheMaxBytes)
    return std::nullopt;
  return vault;
}

}  // namespace

VaultCacheStore::VaultCacheStore(std::string folder, std::string service_address)
    : folder_(std::move(folder)), service_address_(std::move(service_address)) {}

std::string VaultCacheStore::path_of(std::string_view email) const {
  // The newline keeps the address and e-mail apart, and the hex digest hides both from the file
  // name.
  const std::string key = service_address_ + "\n" + normalized_email(email);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, key.c_str(),
                                                static_cast<gssize>(key.size()));
  gchar* path = g_build_filename(folder_.c_str(), (std::string(digest) + kSuffix).c_str(), nullptr);
  std::string result = path;
  g_free(path);
  g_free(digest);
  return result;
}

std::optional<CachedVault> VaultCacheStore::read(std::string_view email) const {
  const std::string path = path_of(email);
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0) return std::nullopt;
  std::optional<CachedVault> vault;
  // The size is taken from stat so an oversized file is refused before it is loaded; the 64 bytes
  // of slack cover the magic line.
  if (static_cast<std::size_t>(info.st_size) <= kVaultCacheMaxBytes + kMaxHeaderBytes + 64) {
    gchar* text = nullptr;
    gsize length = 0;
    if (g_file_get_contents(path.c_str(), &text, &length, nullptr)) {
      vault = parse(std::string_view(text, length));
      g_free(text);
    }
  }
  // A failed stat returns before this point, but any other failure, including a failed read,
  // deletes the file.
  if (!vault) ::g_remove(path.c_str());
  return vault;
}

void VaultCacheStore::write(std::string_view email, const CachedVault& vault) const {
  if (vault.sealed.empty()) throw VaultCacheError("The vault copy to keep on this device is empty.");
  if (vault.sealed.size() > kVaultCacheMaxBytes)
    throw VaultCacheError("The vault is too large to keep a copy on this device (over 64 MB).");
  if (vault.salt.empty() || vault.kdf_iterations <= 0)
    throw VaultCacheError("The vault copy needs the account's salt and iteration count.");
  std::string bytes(kMagic);
  bytes += nlohmann::json{{"salt", vault.salt}, {"kdfIterations", vault.kdf_iterations}}.dump();
  bytes += '\n';
  bytes += vault.sealed;
  GError* error = nullptr;
  // g_mkdir_with_parents sets no GError, which is why the message falls back to the folder reason.
  const bool made = g_mkdir_with_parents(folder_.c_str(), 0700) == 0;
  const std::string path = path_of(email);
  // CONSISTENT writes a temporary file and renames it over the old one, with mode 0600.
  if (!made || !g_file_set_contents_full(path.c_str(), bytes.data(),
                                         static_cast<gssize>(bytes.size()),
                                         G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    const std::string reason = error ? error->message : "its folder could not be created";
    if (error) g_error_free(error);
    throw VaultCacheError("Could not keep a copy of the vault on this device: " + reason);
  }
}

void VaultCacheStore::remove(std::string_view email) const { ::g_remove(path_of(email).c_str()); }

void VaultCacheStore::remove_all() const {
  GDir* dir = g_dir_open(folder_.c_str(), 0, nullptr);
  if (!dir) return;
  while (const gchar* name = g_dir_read_name(dir)) {
    // g_strrstr matches the suffix anywhere in the name, not only at its end.
    if (!g_strrstr(name, kSuffix)) continue;  // a copy, or the temporary file of one being written
    gchar* path = g_build_filename(folder_.c_str(), name, nullptr);
    ::g_remove(path);
    g_free(path);
  }
  g_dir_close(dir);
}

}  // namespace orvelle
