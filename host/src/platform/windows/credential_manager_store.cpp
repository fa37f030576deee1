/*
 * Keeps the session secret as a generic credential in the Windows Credential Manager, stored as
 * UTF-16 text under a target name built from the account and service constants. read copies the
 * blob out, wipes both buffers and returns UTF-8. write converts to UTF-16, enforces the size
 * limit, writes and wipes. A missing credential reads as empty and is ignored by remove.
 */
#include "platform/windows/credential_manager_store.h"

#include <windows.h>
#include <wincred.h>

#include "platform/windows/wide_text.h"

namespace orvelle {
namespace win {
namespace {

[[noreturn]] void fail(const char* action, DWORD code) {
  throw CredentialStoreError(std::string("Could not ") + action +
                             " the session in the Windows Credential Manager: " + error_text(code));
}

struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

class CredentialManagerStore final : public CredentialStore {
 public:
  std::optional<std::string> read() override {
    CREDENTIALW* raw = nullptr;
    // ERROR_NOT_FOUND means no session is stored and yields nullopt; any other failure throws.
    if (!CredReadW(target_.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      const DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) return std::nullopt;
      fail("load", code);
    }
    // The CredFree deleter releases the API's buffer on every path, including the throws below.
    std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
    const DWORD size = credential->CredentialBlobSize;
    // A wchar_t is two bytes on Windows, so an odd byte count cannot be whole UTF-16 text.
    if (size % 2 != 0)
      throw CredentialStoreError(
          "Could not load the session: the stored secret has an odd number of bytes (" +
          std::to_string(size) + "), so it is not UTF-16 text");
    // Copied out of the blob byte by byte: the blob need not be aligned for wchar_t.
    std::wstring text(size / 2, L'\0');
    if (size > 0) memcpy(text.data(), credential->CredentialBlob, size);
    SecureZeroMemory(credential->CredentialBlob, size);
    auto utf8 = to_utf8(text);
    SecureZeroMemory(text.data(), text.size() * sizeof(wchar_t));
    if (!utf8)
      throw CredentialStoreError(
          "Could not load the session: the stored secret is not valid UTF-16 text");
    return utf8;
  }

  void write(std::string_view secret) override {
    auto wide = to_utf16(secret);
    if (!wide)
      throw CredentialStoreError("Could not save the session: the record is not valid UTF-8 text");
    // For example "abc" becomes three UTF-16 units, which is 6 bytes.
    const std::size_t bytes = wide->size() * sizeof(wchar_t);
    if (bytes > kMaxCredentialBlobBytes) {
      SecureZeroMemory(wide->data(), bytes);
      throw CredentialStoreError("Could not save the session: the record takes " +
                                 std::to_string(bytes) +
                                 " bytes as UTF-16, more than the Credential Manager's limit of " +
                                 std::to_string(kMaxCredentialBlobBytes));
    }
    // CREDENTIALW takes non-const strings, so the comment is copied into a mutable buffer, as
    // target_ and user_ are.
    std::wstring comment = kCredentialComment;
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target_.data();
    credential.Comment = comment.data();
    credential.CredentialBlobSize = static_cast<DWORD>(bytes);
    credential.CredentialBlob = reinterpret_cast<BYTE*>(wide->data());
    // Enterprise persistence keeps the credential across logon sessions and lets it roam with a
    // roaming profile.
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.AttributeCount = 0;
    credential.UserName = user_.data();
    const BOOL written = CredWriteW(&credential, 0);
    // Captured right after the call, before the wipe, so the reported error is CredWriteW's.
    const DWORD code = GetLastError();
    SecureZeroMemory(wide->data(), bytes);
    if (!written) fail("save", code);
  }

  void remove() override {
    // Deleting a credential that does not exist is treated as success.
    if (CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0)) return;
    const DWORD code = GetLastError();
    if (code != ERROR_NOT_FOUND) fail("clear", code);
  }

 private:
  std::wstring target_ = session_target_name();
  std::wstring user_ = *to_utf16(kCredentialAccount);
};

}  // namespace

std::wstring session_target_name() {
  // The target name is the account, a dot, then the service.
  return *to_utf16(std::string(kCredentialAccount) + "." + std::string(kCredentialService));
}

std::unique_ptr<CredentialStore> make_credential_manager_store() {
  return std::make_unique<CredentialManagerStore>();
}

}  // namespace win

std::unique_ptr<CredentialStore> make_platform_credential_store() {
  return win::make_credential_manager_store();
}

}  // namespace orvelle
