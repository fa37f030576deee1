// The Secret Service backend against a real gnome-keyring, run through run_with_keyring.sh:
// WithKeyring.* on a private bus with an unlocked keyring, WithoutKeyring.* on a bus where no
// keyring runs, WithoutBus.* with no session bus at all.
#include "session/secret_service_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>

#include <cstdlib>

#include "session/session_commands.h"

namespace orvelle {
namespace {

using json = nlohmann::json;

// Builds a four-field record the save command accepts; tests vary only the token and the email.
json record(std::string token, std::string email = "alice@example.com") {
  return {{"token", token}, {"email", email}, {"salt", "c2FsdA=="}, {"kdfIterations", 600000}};
}

// Another program's view of the item: any schema name, matching on the two attributes only.
std::optional<std::string> lookup_by_attributes() {
  // The schema name differs from the store's own, so finding the item here shows that the store's
  // schema does not match on name.
  static const SecretSchema schema = {"org.example.AnyReader",
                                      SECRET_SCHEMA_DONT_MATCH_NAME,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  GError* error = nullptr;
  // The plain-text lookup returns a NUL-terminated copy that must be freed with
  // secret_password_free; errors become runtime_error so they fail the test instead of reading as
  // "nothing stored".
  gchar* secret = secret_password_lookup_sync(&schema, nullptr, &error, "service",
                                              "com.orvelle.desktop", "account", "session", nullptr);
  if (error) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
  if (!secret) return std::nullopt;
  std::string text = secret;
  secret_password_free(secret);
  return text;
}

class WithKeyring : public testing::Test {
 protected:
  // Removing first clears any item left by an earlier run, so each test starts with nothing
  // stored.
  void SetUp() override {
    store_ = make_secret_service_store(std::chrono::seconds(20));
    store_->remove();
    // The registered commands hold a reference to *store_.
    register_session_commands(registry_, *store_);
  }
  // Runs even when a test failed midway, so the next test does not inherit its item.
  void TearDown() override { store_->remove(); }

  CommandReply run(const char* command, const json& args = json::object()) {
    return registry_.dispatch(command, args);
  }

  // Declared before registry_, so it is destroyed after the registry whose commands refer to it.
  std::unique_ptr<CredentialStore> store_;
  CommandRegistry registry_;
};

TEST_F(WithKeyring, StoreReadsWritesReplacesAndRemovesOneItem) {
  EXPECT_EQ(store_->read(), std::nullopt);
  // Clearing an absent item must not throw: libsecret reports it as FALSE without an error.
  store_->remove();  // nothing stored: still fine

  store_->write("first");
  EXPECT_EQ(store_->read(), "first");
  // Non-ASCII text checks that bytes survive the binary write and read, and that the second write
  // replaced the first.
  store_->write("second ünïcödé");
  EXPECT_EQ(store_->read(), "second ünïcödé");
  // A reader with another schema name sees the same value, so the item is matched by its
  // attributes alone.
  EXPECT_EQ(lookup_by_attributes(), "second ünïcödé");

  store_->remove();
  EXPECT_EQ(store_->read(), std::nullopt);
  EXPECT_EQ(lookup_by_attributes(), std::nullopt);
}

TEST_F(WithKeyring, CommandsSaveLoadReplaceAndClear) {
  EXPECT_TRUE(run("keychain_load_session").value.is_null());

  json first = record("first", "zoë@例え.jp");
  first["extra"] = 1;
  // The extra key is accepted on save but not kept: the raw item holds just the four fields in
  // fixed order, with non-ASCII written as is.
  ASSERT_TRUE(run("keychain_save_session", {{"session", first}}).ok);
  EXPECT_EQ(lookup_by_attributes(),
            R"({"token":"first","email":"zoë@例え.jp","salt":"c2FsdA==","kdfIterations":600000})");
  first.erase("extra");
  // With extra erased, first equals what load decodes, so the round trip loses nothing else.
  EXPECT_EQ(run("keychain_load_session").value, first);

  ASSERT_TRUE(run("keychain_save_session", {{"session", record("second")}}).ok);
  EXPECT_EQ(run("keychain_load_session").value, record("second"));

  // The second pass clears an absent item and must still succeed and load null.
  for (int i = 0; i < 2; ++i) {
    const CommandReply cleared = run("keychain_clear_session");
    ASSERT_TRUE(cleared.ok) << cleared.error;
    EXPECT_TRUE(run("keychain_load_session").value.is_null());
  }
}

TEST_F(WithKeyring, SizeLimitIsExactAndARefusedSaveKeepsThePreviousRecord) {
  ASSERT_TRUE(run("keychain_save_session", {{"session", record("kept")}}).ok);
  // frame is the encoded record with an empty token, all ASCII, so bytes equal UTF-16 units: 81
  // here, leaving 1199 characters for the token.
  const std::size_t frame =
      std::string_view(
          R"({"token":"","email":"alice@example.com","salt":"c2FsdA==","kdfIterations":600000})")
          .size();
  const std::string exact(1280 - frame, 'x');

  // One character over the limit is refused before any write, so the earlier record still loads.
  const CommandReply too_big = run("keychain_save_session", {{"session", record(exact + "x")}});
  EXPECT_FALSE(too_big.ok);
  EXPECT_EQ(run("keychain_load_session").value, record("kept"));

  // Exactly at the limit is accepted, so the check refuses only lengths above 1280.
  const CommandReply fits = run("keychain_save_session", {{"session", record(exact)}});
  ASSERT_TRUE(fits.ok) << fits.error;
  EXPECT_EQ(run("keychain_load_session").value, record(exact));
}

TEST_F(WithKeyring, DamagedRecordFailsLoadAndStaysStored) {
  const std::string damaged = R"({"token":"t","email":"e","salt":"s"})";
  // Written through the store directly, skipping the save command's decoding, so the item lacks
  // kdfIterations.
  store_->write(damaged);
  const CommandReply reply = run("keychain_load_session");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "missing field `kdfIterations`");
  // The failed load left the item unchanged.
  EXPECT_EQ(store_->read(), damaged);

  store_->write("\xFF\xFE{}");  // bytes that are not UTF-8 text
  try {
    // read checks UTF-8 itself, so this error comes from the store and not from the JSON decoder.
    store_->read();
    FAIL() << "read a secret that is not text";
  } catch (const CredentialStoreError& e) {
    EXPECT_NE(std::string(e.what()).find("not valid UTF-8"), std::string::npos) << e.what();
  }
}

// A keyring that owns its bus name but never answers (stopped with SIGSTOP) must not hang the
// host: the call fails once its deadline passes.
TEST_F(WithKeyring, UnansweringServiceFailsAtTheDeadline) {
  const char* pid_text = std::getenv("ORVELLE_TEST_KEYRING_PID");
  ASSERT_NE(pid_text, nullptr) << "run through run_with_keyring.sh keyring";
  // SIGSTOP freezes the keyring while it keeps its bus name, so the call reaches it and waits for
  // an answer that never comes.
  const pid_t pid = static_cast<pid_t>(std::atoi(pid_text));
  auto quick = make_secret_service_store(std::chrono::milliseconds(1500));
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  std::string error;
  try {
    quick->read();
  } catch (const CredentialStoreError& e) {
    error = e.what();
  }
  // Resumed before the checks, so a failed expectation does not leave the keyring stopped for
  // later tests.
  kill(pid, SIGCONT);
  EXPECT_NE(error.find("did not answer within 1500 ms"), std::string::npos) << error;
  // Once it answers again, the same store works.
  EXPECT_EQ(quick->read(), std::nullopt);
}

// Runs save, load and clear on a fresh store and expects part in each error; which message fail
// picks depends on the bus the test runs under.
void expect_every_operation_fails_with(const std::string& part) {
  auto store = make_secret_service_store(std::chrono::seconds(20));
  CommandRegistry registry;
  register_session_commands(registry, *store);
  for (const CommandReply& reply :
       {registry.dispatch("keychain_save_session", {{"session", record("t")}}),
        registry.dispatch("keychain_load_session", json::object()),
        registry.dispatch("keychain_clear_session", json::object())}) {
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.error.find(part), std::string::npos) << reply.error;
  }
}

// With no keyring, the bus name has no owner or cannot be activated, which service_missing maps to
// this text.
TEST(WithoutKeyring, EveryCommandSaysNoSecretServiceIsAvailable) {
  expect_every_operation_fails_with("no Secret Service is available on the session bus");
}

// With no session bus at all, the error is from GIO itself rather than from D-Bus or libsecret, so
// fail takes its no-bus branch.
TEST(WithoutBus, EveryCommandSaysThereIsNoSessionBus) {
  expect_every_operation_fails_with("no usable D-Bus session bus");
}

}  // namespace
}  // namespace orvelle

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
