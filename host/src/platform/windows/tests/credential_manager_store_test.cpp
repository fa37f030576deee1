// The session store on the real Credential Manager (Wine's advapi32 in the test prefix): the
// three commands over it, and the stored credential read back raw with CredReadW, as another
// program or the next version of this one would find it.
#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows/credential_manager_store.h"
#include "session/session_commands.h"
#include "session/session_record.h"

namespace orvelle::win {
namespace {

using json = nlohmann::json;

// The same target the store uses; the tests read and write it directly to see what the store
// leaves behind.
constexpr wchar_t kTarget[] = L"session.com.orvelle.desktop";

// The fields the tests check, copied out so the system buffer can be freed at once.
struct RawCredential {
  DWORD type;
  DWORD persist;
  DWORD attribute_count;
  std::wstring target;
  std::wstring user;
  std::wstring comment;
  std::string blob;  // the bytes as stored
};

// Returns nullopt only when the credential is absent; any other read failure is also flagged by
// EXPECT_EQ.
std::optional<RawCredential> read_raw() {
  CREDENTIALW* credential = nullptr;
  if (!CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &credential)) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
    return std::nullopt;
  }
  // Null string fields become empty strings; the blob is copied byte for byte using
  // CredentialBlobSize.
  RawCredential raw{credential->Type,
                    credential->Persist,
                    credential->AttributeCount,
                    credential->TargetName ? credential->TargetName : L"",
                    credential->UserName ? credential->UserName : L"",
                    credential->Comment ? credential->Comment : L"",
                    std::string(reinterpret_cast<const char*>(credential->CredentialBlob),
                                 credential->CredentialBlobSize)};
  // The copy above must come first, since CredFree releases everything the pointer refers to.
  CredFree(credential);
  return raw;
}

// Stores bytes under the session's target as some other program (or a damaged store) might.
void write_raw(const std::string& bytes) {
  // Writable copies, because CREDENTIALW takes non-const pointers.
  std::wstring target = kTarget, user = L"session";
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  // Same type and persistence as the store's own credential, so the store finds this one as its
  // own.
  credential.Persist = CRED_PERSIST_ENTERPRISE;
  credential.CredentialBlobSize = static_cast<DWORD>(bytes.size());
  credential.CredentialBlob =
      reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));  // read only by CredWriteW
  // An ASSERT inside a void helper ends only this helper, not the calling test.
  ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
}

// Each UTF-16 unit becomes its low byte then its high byte; e.g. u"{}" gives 7B 00 7D 00.
std::string utf16le_bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// A complete session record with a fixed salt and kdfIterations; only token and email vary between
// tests.
json record(std::string token, std::string email = "alice@example.com") {
  return {{"token", token}, {"email", email}, {"salt", "c2FsdA=="}, {"kdfIterations", 600000}};
}

class CredentialManager : public testing::Test {
 protected:
  // Any leftover credential is removed first so each test starts with none, and again in TearDown.
  void SetUp() override {
    store_ = make_platform_credential_store();
    store_->remove();
    register_session_commands(registry_, *store_);
  }
  void TearDown() override { store_->remove(); }

  CommandReply run(const char* command, const json& args = json::object()) {
    return registry_.dispatch(command, args);
  }
  CommandReply save(const json& session) { return run("keychain_save_session", {{"session", session}}); }

  std::unique_ptr<CredentialStore> store_;
  CommandRegistry registry_;
};

// Loading and clearing with no credential both succeed twice in a row, so clearing an empty store
// is not an error.
TEST_F(CredentialManager, SavesLoadsReplacesAndClearsOneCredential) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(run("keychain_load_session").value.is_null());
    const CommandReply cleared = run("keychain_clear_session");
    ASSERT_TRUE(cleared.ok) << cleared.error;
  }
  // A non-ASCII email exercises the UTF-16 round trip.
  json first = record("first", "zo\u00eb@\u4f8b\u3048.jp");
  // Unknown fields are dropped on save, so the loaded record equals the input without "extra".
  first["extra"] = "dropped";
  ASSERT_TRUE(save(first).ok);
  first.erase("extra");
  EXPECT_EQ(run("keychain_load_session").value, first);

  // A second save replaces the first rather than adding another credential.
  const CommandReply replaced = save(record("second"));
  ASSERT_TRUE(replaced.ok) << replaced.error;
  EXPECT_EQ(run("keychain_load_session").value, record("second"));

  ASSERT_TRUE(run("keychain_clear_session").ok);
  // Clearing deletes the credential itself, not only its contents.
  EXPECT_FALSE(read_raw().has_value());
  EXPECT_TRUE(run("keychain_load_session").value.is_null());
}

TEST_F(CredentialManager, StoredCredentialHasTheFixedNamesAndUtf16LeSecret) {
  // é takes one UTF-16 unit and the key emoji a surrogate pair, so the blob must hold both forms.
  ASSERT_TRUE(save(record("tok\u00e9\U0001F511", "zo\u00eb@example.com")).ok);
  const auto raw = read_raw();
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->type, static_cast<DWORD>(CRED_TYPE_GENERIC));
  EXPECT_TRUE(raw->target == L"session.com.orvelle.desktop");
  EXPECT_TRUE(raw->user == L"session");
  EXPECT_EQ(raw->persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
  EXPECT_EQ(raw->attribute_count, 0u);
  EXPECT_FALSE(raw->comment.empty());
  // The compact JSON text as UTF-16 little-endian code units, no terminator, no byte-order mark.
  EXPECT_EQ(raw->blob,
            utf16le_bytes(u"{\"token\":\"tok\u00e9\U0001F511\",\"email\":\"zo\u00eb@example.com\","
                          u"\"salt\":\"c2FsdA==\",\"kdfIterations\":600000}"));
}

TEST_F(CredentialManager, LimitIs1280Utf16UnitsCountingAstralCharactersTwice) {
  ASSERT_TRUE(save(record("previous")).ok);
  // frame is the encoded length of a record with an empty token; it is ASCII, so its byte size
  // equals its UTF-16 unit count, and room is what the token may add up to
  // kMaxSessionTextUtf16Units.
  const std::size_t frame = encode_session({"", "alice@example.com", "c2FsdA==", 600000}).size();
  const std::size_t room = kMaxSessionTextUtf16Units - frame;
  std::string pairs;
  // E.g. a room of 1200 takes 600 emoji exactly; an odd room adds one 'a'.
  for (std::size_t i = 0; i < room / 2; ++i) pairs += "\U0001F600";  // two UTF-16 units each
  const std::string exact = pairs + (room % 2 ? "a" : "");
  // One unit over the limit.
  const std::string over = exact + "a";

  const CommandReply too_long = save(record(over));
  EXPECT_FALSE(too_long.ok);
  EXPECT_NE(too_long.error.find("limit of 1280"), std::string::npos) << too_long.error;
  // The refused save leaves the previous record in place.
  EXPECT_EQ(run("keychain_load_session").value, record("previous"));

  const CommandReply fits = save(record(exact));
  ASSERT_TRUE(fits.ok) << fits.error;
  // Exactly 1280 units fill the 2560-byte blob maximum.
  EXPECT_EQ(read_raw()->blob.size(), 2560u);
  EXPECT_EQ(run("keychain_load_session").value, record(exact));
}

TEST_F(CredentialManager, StoreItselfRefusesBlobsOverTheSystemLimit) {
  store_->write("kept");
  // 1281 ASCII characters are 2562 bytes as UTF-16, just over kMaxCredentialBlobBytes, and the
  // earlier value must survive the refusal.
  EXPECT_THROW(store_->write(std::string(1281, 'a')), CredentialStoreError);
  EXPECT_EQ(store_->read(), "kept");
}

TEST_F(CredentialManager, DamagedSecretsFailLoadAndStayStored) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // Three kinds of damage: an odd byte count, a lone high surrogate, and valid JSON without
  // kdfIterations.
  const Case cases[] = {
      {utf16le_bytes(u"{}") + "x", "odd number of bytes"},
      {utf16le_bytes(u"{\"token\":\"") + utf16le_bytes(std::u16string(1, char16_t(0xD800))) +
           utf16le_bytes(u"\"}"),
       "not valid UTF-16"},
      {utf16le_bytes(u"{\"token\":\"t\",\"email\":\"e\",\"salt\":\"s\"}"),
       "missing field `kdfIterations`"},
  };
  for (const Case& c : cases) {
    write_raw(c.bytes);
    // Loaded twice to show that a failed load neither deletes nor changes the bytes, which
    // read_raw then confirms.
    for (int i = 0; i < 2; ++i) {
      const CommandReply reply = run("keychain_load_session");
      EXPECT_FALSE(reply.ok);
      EXPECT_NE(reply.error.find(c.error), std::string::npos) << reply.error;
    }
    const auto raw = read_raw();
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->blob, c.bytes);
  }
  // Clearing still works on a damaged credential.
  ASSERT_TRUE(run("keychain_clear_session").ok);
  EXPECT_TRUE(run("keychain_load_session").value.is_null());
}

TEST_F(CredentialManager, SomethingElseUnderAnotherTypeIsNotTheSession) {
  // Found by target name and type: a domain password credential of the same name is not it.
  std::wstring target = kTarget, user = L"session";
  std::string bytes = utf16le_bytes(u"x");
  CREDENTIALW other{};
  other.Type = CRED_TYPE_DOMAIN_PASSWORD;
  other.TargetName = target.data();
  other.UserName = user.data();
  other.Persist = CRED_PERSIST_LOCAL_MACHINE;
  other.CredentialBlobSize = static_cast<DWORD>(bytes.size());
  other.CredentialBlob = reinterpret_cast<BYTE*>(bytes.data());
  // Skipped where the system will not store a domain credential.
  if (!CredWriteW(&other, 0)) GTEST_SKIP() << "this system refuses domain credentials: " << GetLastError();
  // The store looks only at the generic type, so the domain credential is invisible to it.
  EXPECT_EQ(store_->read(), std::nullopt);
  store_->write("mine");
  EXPECT_EQ(store_->read(), "mine");
  // Deleted by its own type so the domain credential does not outlive the test.
  CredDeleteW(kTarget, CRED_TYPE_DOMAIN_PASSWORD, 0);
}

}  // namespace
}  // namespace orvelle::win
