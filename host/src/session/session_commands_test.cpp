/*
 * Tests the three session commands through a CommandRegistry backed by an in-memory store, so
 * decoding, the size limit and error passing run without a Secret Service. The fixture registers
 * the commands in its constructor and dispatches them by name. Tests read store_.secret and
 * store_.writes directly to see what a command wrote or left alone. Setting failure makes every
 * store method throw that text, so a test can check that it reaches the reply unchanged.
 */
#include "session/session_commands.h"

#include <gtest/gtest.h>

#include "session/session_record.h"

namespace orvelle {
namespace {

using json = nlohmann::json;

// Keeps the secret in memory; can be told to fail like an unreachable store.
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> secret;
  std::optional<std::string> failure;
  // Counts successful writes, so a test can show that refused saves never reached the store.
  int writes = 0;

  std::optional<std::string> read() override {
    check();
    return secret;
  }
  void write(std::string_view text) override {
    check();
    ++writes;
    secret = std::string(text);
  }
  void remove() override {
    check();
    secret.reset();
  }

 private:
  // Called before any change, so a failing store keeps its secret and write count as they were.
  void check() const {
    if (failure) throw CredentialStoreError(*failure);
  }
};

class SessionCommands : public testing::Test {
 protected:
  // store_ is declared before registry_, so it is built first and destroyed last, as the
  // registered lambdas need.
  SessionCommands() { register_session_commands(registry_, store_); }

  CommandReply save(const json& session) {
    return registry_.dispatch("keychain_save_session", {{"session", session}});
  }
  CommandReply load() { return registry_.dispatch("keychain_load_session", json::object()); }
  CommandReply clear() { return registry_.dispatch("keychain_clear_session", json::object()); }

  static json record(std::string token = "tok", std::string email = "alice@example.com") {
    return {{"token", token}, {"email", email}, {"salt", "c2FsdA=="}, {"kdfIterations", 600000}};
  }

  MemoryCredentialStore store_;
  CommandRegistry registry_;
};

TEST_F(SessionCommands, NothingStoredLoadsNullAndClearsTwice) {
  // Clear on an empty store also succeeds with a null value, so load and clear share one loop.
  for (const CommandReply& reply : {load(), clear(), clear(), load()}) {
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.is_null());
  }
}

TEST_F(SessionCommands, SaveThenLoadKeepsOnlyTheFourFieldsAndTheLastSave) {
  json first = record("first", "zoë@例え.jp");
  first["extra"] = {{"nested", true}};
  ASSERT_TRUE(save(first).ok);
  // The stored text shows the extra key dropped and the keys in the encoder's fixed order.
  EXPECT_EQ(*store_.secret,
            R"({"token":"first","email":"zoë@例え.jp","salt":"c2FsdA==","kdfIterations":600000})");
  first.erase("extra");
  EXPECT_EQ(load().value, first);

  ASSERT_TRUE(save(record("second")).ok);
  EXPECT_EQ(load().value, record("second"));
}

TEST_F(SessionCommands, RefusedArgumentsLeaveTheStoredRecordAlone) {
  ASSERT_TRUE(save(record("kept")).ok);
  json no_salt = record();
  no_salt.erase("salt");
  struct Case {
    json args;
    std::string error;
  };
  auto with_count = [](json count) {
    json r = record("other");
    r["kdfIterations"] = count;
    return json{{"session", r}};
  };
  // Each case checks only a part of its error text; a bad count is echoed as written, e.g.
  // 600000.5 as "found 600000.5".
  for (const Case& c : {
           Case{with_count(-1), "found -1"},
           Case{with_count(4294967296), "found 4294967296"},
           Case{with_count(600000.5), "found 600000.5"},
           Case{{{"session", no_salt}}, "missing field `salt`"},
           Case{{{"session", "text"}}, "expected an object, found a string"},
           Case{json::object(), "argument `session` of command `keychain_save_session`: missing"},
           Case{json::array(), "expected an object, found an array"},
       }) {
    const CommandReply reply = registry_.dispatch("keychain_save_session", c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_NE(reply.error.find(c.error), std::string::npos) << reply.error;
  }
  // One write from the first save: none of the seven refused saves reached the store.
  EXPECT_EQ(store_.writes, 1);
  EXPECT_EQ(load().value, record("kept"));
}

TEST_F(SessionCommands, DamagedRecordFailsEveryLoadUntilCleared) {
  // Placed straight into the store, skipping save, so load meets a record without kdfIterations.
  store_.secret = R"({"token":"t","email":"e","salt":"s"})";
  for (int i = 0; i < 2; ++i) {
    const CommandReply reply = load();
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "missing field `kdfIterations`");
  }
  // Both failed loads left the damaged record in place.
  EXPECT_TRUE(store_.secret.has_value());
  ASSERT_TRUE(clear().ok);
  EXPECT_TRUE(load().value.is_null());
}

TEST_F(SessionCommands, SizeLimitCountsUtf16CodeUnits) {
  // frame is the encoded record with an empty token, all ASCII, so room is the number of units the
  // token may add: 81 and 1199 here.
  const std::size_t frame = encode_session({"", "alice@example.com", "c2FsdA==", 600000}).size();
  const std::size_t room = kMaxSessionTextUtf16Units - frame;
  struct Case {
    std::string token;
    bool fits;
  };
  std::string emoji_pairs;
  for (std::size_t i = 0; i < room / 2; ++i) emoji_pairs += "😀";  // two units each
  // room ASCII letters fit exactly and one more does not; "é" in place of two letters keeps the
  // bytes but drops a unit; 599 emoji (1198 units) plus "a" reach 1199; 600 emoji make 1200 and
  // fail.
  for (const Case& c :
       {Case{std::string(room, 'a'), true}, Case{std::string(room + 1, 'a'), false},
        Case{std::string(room, 'a').replace(0, 2, "é"), true},
        Case{emoji_pairs + (room % 2 ? "a" : ""), true}, Case{emoji_pairs + "😀", false}}) {
    // Reset for each case, so a refused save shows as "previous" still being stored.
    store_.secret = "previous";
    const CommandReply reply = save(record(c.token));
    EXPECT_EQ(reply.ok, c.fits) << reply.error;
    EXPECT_EQ(*store_.secret == "previous", !c.fits);
    if (!c.fits) {
      // The error names the limit, checked here by its number.
      EXPECT_NE(reply.error.find("limit of 1280"), std::string::npos) << reply.error;
    }
  }
}

TEST_F(SessionCommands, StoreFailuresReachThePageUnchanged) {
  // The store's text must come back unchanged in every reply, with no prefix added by the command.
  store_.failure = "no Secret Service is available";
  for (const CommandReply& reply : {save(record()), load(), clear()}) {
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "no Secret Service is available");
  }
}

}  // namespace
}  // namespace orvelle
