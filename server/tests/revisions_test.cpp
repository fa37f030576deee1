// Revisions of items and of the vault, and writes that name the revision they were made against.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "test_server.h"

namespace orvelle::testing {
namespace {

// Refused stale writes must carry exactly this message, compared through reply.message() for every
// write and every form of precondition below.
const char* const kChanged = "This item changed on another device.";

// Pairs one item's revision with the account's vault revision, as both are read from a single list
// reply.
struct Revisions {
  std::int64_t item = 0;
  std::int64_t vault = 0;
};

// Both numbers come from one GET of the item list, so they describe the same moment; an item
// missing from the list, such as one deleted for good, yields item 0 while the vault revision is
// still read.
Revisions revisions_of(TestServer& server, const std::string& token, const std::string& id) {
  auto list = server.get("/api/vault/items", token).json;
  for (const auto& record : list["data"]) {
    if (record["id"] == id) return {record["revision"].get<std::int64_t>(), list["vault_revision"]};
  }
  return {0, list["vault_revision"]};
}

std::string path_of(const std::string& id) { return "/api/vault/items/" + id; }

// Differs from a plain re-seal by also setting `name`, so the "edit" and "re-seal" steps send
// different bodies to the same PUT.
nlohmann::json edit(const std::string& label) {
  auto body = sealed(label);
  body["name"] = label;
  return body;
}

TEST(Revisions, EveryChangeOfARecordRaisesItsRevisionAndTheVaults) {
  TestServer server;
  auto token = server.sign_up("revisions@example.com");
  // Read before any item exists and checked to be an integer, so the `+ 1` comparison after
  // creation is arithmetic on a number.
  auto before_any = server.get("/api/vault/items", token).json["vault_revision"];
  ASSERT_TRUE(before_any.is_number_integer());
  auto created = server.create_item(token);
  std::string id = created["id"];
  EXPECT_EQ(created["revision"], 1);
  EXPECT_EQ(revisions_of(server, token, id).vault, before_any.get<std::int64_t>() + 1);
  std::string work = server.post("/api/vaults", {{"name", "Work"}}, token).json["data"]["id"];

  // The same PATCH is sent for "archive", "unarchive" and "archive again", so each call is
  // expected to flip the item's archived state and to count as one change.
  auto archive = [&] { return server.request("PATCH", path_of(id) + "/archive", {}, token); };
  // Filing by hand (no endpoint files into a second vault) changes nothing the service counts.
  auto file_into = [&](const std::string& vault) {
    server.db().execute("INSERT INTO item_vaults (item_id, vault_id) VALUES (?, ?)", {id, vault});
  };
  struct Step {
    const char* what;
    std::function<Reply()> run;
  };
  // Order matters: the retention step needs the item archived by "archive again", and "restore"
  // needs the item that retention put in the trash. Each step must raise the item and the vault
  // revision by exactly one.
  const Step steps[] = {
      {"edit", [&] { return server.put(path_of(id), edit("edited"), token); }},
      {"re-seal", [&] { return server.put(path_of(id), sealed("re-sealed"), token); }},
      {"archive", archive},
      {"unarchive", archive},
      {"archive again", archive},
      {"retention moves it to the trash",
       [&] {
         // 31 days past an archive, the GET that follows is the call the step counts; it must
         // answer 200 or 204 and leave the item one revision higher.
         server.clock().advance(std::chrono::hours(24 * 31));
         return server.get(path_of(id), token);
       }},
      {"restore",
       [&] { return server.post(path_of(id) + "/restore", nlohmann::json::object(), token); }},
      {"taken out of a vault",
       [&] {
         file_into(work);
         return server.del(path_of(id) + "/vaults/" + work, token);
       }},
      {"its vault deleted",
       [&] {
         // Creating the "Old" vault happens inside the step, so the vault revision rising by
         // exactly one shows that creating a vault is not counted, only the item leaving it when
         // it is deleted.
         std::string old = server.post("/api/vaults", {{"name", "Old"}}, token).json["data"]["id"];
         file_into(old);
         return server.del("/api/vaults/" + old, token);
       }},
  };
  // Taken after the "Work" vault exists, so creating it does not enter the first step's
  // comparison.
  auto last = revisions_of(server, token, id);
  for (const auto& step : steps) {
    auto reply = step.run();
    // ASSERT rather than EXPECT stops at the first failed step, since every later step relies on
    // the state the earlier ones left.
    ASSERT_TRUE(reply.status == 200u || reply.status == 204u) << step.what << ": " << reply.body;
    auto now = revisions_of(server, token, id);
    EXPECT_EQ(now.item, last.item + 1) << step.what;
    EXPECT_EQ(now.vault, last.vault + 1) << step.what;
    // The single-item GET must agree with the revision the list reports.
    EXPECT_EQ(server.get(path_of(id), token).json["data"]["revision"], now.item) << step.what;
    last = now;
  }

  // Deleting for good leaves no record, but the vault moves on.
  server.request("PATCH", path_of(id) + "/archive", {}, token);
  // Same archive-then-31-days path as the retention step, so the item is in the trash before the
  // force delete, which needs that.
  server.clock().advance(std::chrono::hours(24 * 31));
  auto trashed = revisions_of(server, token, id);
  ASSERT_EQ(server.del(path_of(id) + "/force", token).status, 204u);
  // Only the vault revision is compared: the record is gone, so revisions_of reports item 0.
  EXPECT_EQ(revisions_of(server, token, id).vault, trashed.vault + 1);

  // Another account's vault revision is its own.
  auto other = server.sign_up("other@example.com");
  // Taken before the first account creates an item, so any change to it would come from that other
  // account.
  auto others = server.get("/api/vault/items", other).json["vault_revision"];
  server.create_item(token);
  EXPECT_EQ(server.get("/api/vault/items", other).json["vault_revision"], others);
}

// Each write that can name a revision, and the item it changes.
struct Write {
  // Label used in failure messages.
  const char* what;
  const char* method;
  std::string path;
  // The item whose current revision is read to build the precondition; it differs from `path` for
  // the vault and trash routes.
  std::string item;
  // Empty for the DELETE writes, which then are tried only with If-Match headers.
  std::optional<nlohmann::json> body;  // without `revision`
};

// `active` is outside the trash; `trashed` and `trashed_too` are in it.
std::vector<Write> writes_of(TestServer& server, const std::string& token,
                             const std::string& active, const std::string& trashed,
                             const std::string& trashed_too) {
  // The account's first listed vault, used as the target of the "take out of a vault" write.
  std::string vault = server.get("/api/vaults", token).json["data"][0]["id"];
  // An empty object rather than no body, so archive and restore are also tried with a revision in
  // the body.
  auto empty = nlohmann::json::object();
  // Restore and delete-for-good use different trashed items because the second loop applies every
  // write for real: once restored, `trashed` would no longer be in the trash for the force delete.
  return {
      {"update", "PUT", path_of(active), active, edit("new")},
      {"re-seal", "PUT", path_of(active), active, sealed("new seal")},
      {"take out of a vault", "DELETE", path_of(active) + "/vaults/" + vault, active, {}},
      {"archive", "PATCH", path_of(active) + "/archive", active, empty},
      {"restore", "POST", path_of(trashed) + "/restore", trashed, empty},
      {"delete for good", "DELETE", path_of(trashed_too) + "/force", trashed_too, {}},
  };
}

TEST(Revisions, AWriteNamingAnOlderRevisionIsRefusedWithTheCurrentRecord) {
  TestServer server;
  auto token = server.sign_up("stale@example.com");
  std::string id = server.create_item(token)["id"];
  std::string trashed = server.create_item(token, "note")["id"];
  std::string trashed_too = server.create_item(token, "card")["id"];
  for (const auto& t : {trashed, trashed_too}) {
    server.request("PATCH", path_of(t) + "/archive", {}, token);
  }
  // 31 days after archiving, both extra items are in the trash, which the next line checks through
  // `deleted_at`.
  server.clock().advance(std::chrono::hours(24 * 31));
  ASSERT_FALSE(server.get(path_of(trashed), token).json["data"]["deleted_at"].is_null());
  // Another device changes them all: what this one saw is now one revision behind.
  ASSERT_EQ(server.put(path_of(id), edit("from the phone"), token).status, 200u);
  // The real edit raised `id` to revision 2; the direct update raises every other item by one too,
  // so for each item the client's last known revision is one behind.
  server.db().execute("UPDATE items SET revision = revision + 1 WHERE id <> ?", {id});

  // Refused writes must change nothing; the whole list is compared again after the loop.
  auto items_before = server.get("/api/vault/items", token).json;
  for (const auto& write : writes_of(server, token, id, trashed, trashed_too)) {
    auto current = server.get(path_of(write.item), token).json["data"];
    // One behind the current revision, e.g. current 2 gives seen 1.
    std::int64_t seen = current["revision"].get<std::int64_t>() - 1;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> forms = {
        {"bare If-Match", {{"If-Match", std::to_string(seen)}}},
        {"quoted If-Match", {{"If-Match", "\"" + std::to_string(seen) + "\""}}},
    };
    // Only writes that send a body can carry the revision there; that form is marked by sending no
    // headers.
    if (write.body) forms.push_back({"body revision", {}});
    for (const auto& [form, headers] : forms) {
      std::optional<std::string> body;
      if (write.body) {
        auto b = *write.body;
        // `b` is a copy, so `write.body` stays without a revision for the next form and for the
        // second loop.
        if (headers.empty()) b["revision"] = seen;
        body = b.dump();
      }
      auto reply = server.request(write.method, write.path, body, token, headers);
      EXPECT_EQ(reply.status, 409u) << write.what << ", " << form << ": " << reply.body;
      EXPECT_EQ(reply.message(), kChanged) << write.what << ", " << form;
      EXPECT_EQ(reply.json["current"], current) << write.what << ", " << form;
    }
  }
  EXPECT_EQ(server.get("/api/vault/items", token).json, items_before);

  // Naming the current revision, each goes through.
  for (const auto& write : writes_of(server, token, id, trashed, trashed_too)) {
    // Read again before each write because "update" and "re-seal" both change `active`: re-seal
    // must name the revision that update just raised.
    auto seen = server.get(path_of(write.item), token).json["data"]["revision"].get<std::int64_t>();
    auto reply = server.request(write.method, write.path,
                                write.body ? std::optional(write.body->dump()) : std::nullopt,
                                token, {{"If-Match", "\"" + std::to_string(seen) + "\""}});
    EXPECT_TRUE(reply.status == 200u || reply.status == 204u) << write.what << ": " << reply.body;
  }
}

TEST(Revisions, MalformedPreconditionsAreRefusedAndAWriteWithoutOneStillLands) {
  TestServer server;
  auto token = server.sign_up("malformed-precondition@example.com");
  std::string id = server.create_item(token)["id"];
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
    nlohmann::json body;
    unsigned status;
  };
  // Takes JSON by value, so the cases below can give a string or a number as the body revision.
  auto with_revision = [](nlohmann::json revision) {
    auto b = edit("x");
    b["revision"] = std::move(revision);
    return b;
  };
  // A malformed header answers 400; a body revision that is not a positive integer, or one that
  // disagrees with the header, answers 422.
  const Case cases[] = {
      {"header not a number", {{"If-Match", "W/\"1\""}}, edit("x"), 400u},
      {"header empty", {{"If-Match", " "}}, edit("x"), 400u},
      {"body revision text", {}, with_revision("1"), 422u},
      {"body revision zero", {}, with_revision(0), 422u},
      {"header and body differ", {{"If-Match", "1"}}, with_revision(2), 422u},
  };
  for (const auto& c : cases) {
    auto reply = server.request("PUT", path_of(id), c.body.dump(), token, c.headers);
    EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
  }
  // None of the refused writes touched the item, still at the revision it was created with.
  EXPECT_EQ(server.get(path_of(id), token).json["data"]["revision"], 1);
  // `*` and no precondition at all: today's behaviour, the write lands.
  EXPECT_EQ(server.request("PUT", path_of(id), edit("y").dump(), token, {{"If-Match", "*"}}).status,
            200u);
  EXPECT_EQ(server.put(path_of(id), edit("z"), token).status, 200u);
  // Two landed writes, one with `*` and one with no precondition: 1 + 2 = 3.
  EXPECT_EQ(server.get(path_of(id), token).json["data"]["revision"], 3);
}

TEST(Revisions, OfWritesRacingWithTheSamePreconditionExactlyOneLands) {
  TestServer server;
  auto token = server.sign_up("racing-writes@example.com");
  std::string id = server.create_item(token)["id"];
  constexpr int kWriters = 6;
  // Each thread writes only its own slot, indexed by `i`, and labels are filled before their
  // thread starts.
  std::vector<unsigned> statuses(kWriters);
  std::vector<std::string> labels(kWriters);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    labels[i] = "device " + std::to_string(i);
    threads.emplace_back([&, i] {
      statuses[i] =
          server.request("PUT", path_of(id), edit(labels[i]).dump(), token, {{"If-Match", "1"}})
              .status;
    });
  }
  for (auto& t : threads) t.join();
  // All six name revision 1, so exactly one may land and the other five must be refused as stale.
  ASSERT_EQ(std::count(statuses.begin(), statuses.end(), 200u), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409u), kWriters - 1);
  // Index of the 200 reply, which picks the label whose ciphertext must be stored.
  auto winner = std::find(statuses.begin(), statuses.end(), 200u) - statuses.begin();
  auto record = server.get(path_of(id), token).json["data"];
  EXPECT_EQ(record["revision"], 2);
  EXPECT_EQ(record["ciphertext"], sealed(labels[winner])["ciphertext"]);
}

}  // namespace
}  // namespace orvelle::testing
