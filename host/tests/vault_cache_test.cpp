/*
 * Tests the store that keeps one sealed vault copy per account and service address in a folder,
 * and the commands that expose that store through a CommandRegistry. Each test gets a fresh
 * temporary root, with the store folder two levels below it, and TearDown empties and removes it
 * again. The tests cover four things: a write followed by a read; the file and folder permissions
 * and the file names; dropping files that are not readable copies; and the command layer, which
 * carries the sealed bytes as base64 and must leave the stored copy alone when it refuses a write.
 */
#include "core/vault_cache.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "core/base64.h"
#include "core/vault_cache_commands.h"

namespace orvelle {
namespace {

using nlohmann::json;

class VaultCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The XXXXXX part is replaced to make a unique directory, and the returned path is owned by
    // the caller, so it is copied into root_ and then freed. If this assertion fails, gtest stops
    // SetUp, and the test body does not run.
    gchar* dir = g_dir_make_tmp("orvelle-vault-copy-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    // Nothing here creates the folder. The first test finds it with mode 0700 after the first
    // write.
    folder_ = root_ + "/data/vault-copies";
  }
  void TearDown() override {
    // An empty address still lets remove_all take every account's copy. It has to run first
    // because g_rmdir only removes empty directories, which is also why the three directories are
    // removed deepest first.
    VaultCacheStore(folder_, "").remove_all();
    g_rmdir(folder_.c_str());
    g_rmdir((root_ + "/data").c_str());
    g_rmdir(root_.c_str());
  }
  // Reading through istreambuf_iterator in binary mode keeps NUL and newline bytes as they are. A
  // missing file reads as an empty string.
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Truncates before writing, so whatever was there before cannot show through the planted bytes.
  // If the file was removed, it is created again.
  static void overwrite(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string root_, folder_;
  // Sealed bytes are any bytes: a NUL and a byte that is not UTF-8 among them.
  const std::string sealed_ = std::string("\x00\xff sealed bytes \n\x01", 18);
};

TEST_F(VaultCache, KeepsTheSealedBytesForTheOwnerOnlyPerAccountAndAddress) {
  const VaultCacheStore store(folder_, "https://vault.example/api");
  EXPECT_FALSE(store.read("jane@example.com"));
  store.write("jane@example.com", {sealed_, "salt text", 600000});

  // Surrounding spaces and letter case in the e-mail are ignored, so this finds the copy written
  // for the lower-case address.
  const auto copy = store.read("  Jane@Example.COM ");  // the same account, however typed
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->sealed, sealed_);
  EXPECT_EQ(copy->salt, "salt text");
  EXPECT_EQ(copy->kdf_iterations, 600000);

  const std::string path = store.path_of("jane@example.com");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Owner read and write only, with no group or other bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The name gives away neither the address nor the e-mail.
  EXPECT_EQ(path.find("jane"), std::string::npos);
  // The file name must not contain even the host part of the service address.
  EXPECT_EQ(path.find("vault.example"), std::string::npos);

  // Another account, or the same e-mail at another service, has no copy.
  EXPECT_FALSE(store.read("john@example.com"));
  // A store for a different service address, sharing the same folder, must not see Jane's copy.
  EXPECT_FALSE(VaultCacheStore(folder_, "https://other.example/api").read("jane@example.com"));

  store.remove("jane@example.com");
  EXPECT_FALSE(store.read("jane@example.com"));
}

// A copy that cannot be read is removed and reads as none, so the vault loads from the service.
TEST_F(VaultCache, DropsAFileThatIsNotAReadableCopy) {
  const VaultCacheStore store(folder_, "https://vault.example/api");
  store.write("jane@example.com", {sealed_, "salt", 600000});
  const std::string path = store.path_of("jane@example.com");
  const std::string good = contents(path);
  const std::string cases[] = {
      good.substr(0, 10),                                     // cut short in the first line
      good.substr(0, good.find('\n', 25)),                    // no sealed bytes at all
      "orvelle-vault-copy 2\n" + good.substr(21),             // a format this build cannot read
      "orvelle-vault-copy 1\n{\"salt\":\"s\"}\n" + sealed_,   // no iteration count
      "orvelle-vault-copy 1\n" + std::string(5000, '{') + "\n" + sealed_,  // header too long
      "",
  };
  // Each bad file must read as none and be deleted. The next overwrite then recreates the file at
  // the same path.
  for (const std::string& bytes : cases) {
    overwrite(path, bytes);
    EXPECT_FALSE(store.read("jane@example.com")) << bytes.substr(0, 40);
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << "not removed";
  }
  // Larger than any copy may be: dropped without being read in.
  std::ofstream(path, std::ios::binary) << good;
  // Extending with truncate pads the file with zero bytes until it is 8192 bytes past
  // kVaultCacheMaxBytes. Only the file's size can then decide that it is refused.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kVaultCacheMaxBytes) + 8192), 0);
  EXPECT_FALSE(store.read("jane@example.com"));
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

// The two stores have different service addresses, yet one remove_all call clears both accounts.
TEST_F(VaultCache, RemoveAllTakesEveryAccountsCopy) {
  const VaultCacheStore a(folder_, "https://a.example/api"), b(folder_, "https://b.example/api");
  a.write("jane@example.com", {sealed_, "salt", 1});
  b.write("john@example.com", {sealed_, "salt", 1});
  a.remove_all();
  EXPECT_FALSE(a.read("jane@example.com"));
  EXPECT_FALSE(b.read("john@example.com"));
}

TEST_F(VaultCache, CommandsCarryBytesAsBase64AndRefuseBadArguments) {
  const VaultCacheStore store(folder_, "https://vault.example/api");
  CommandRegistry registry;
  // The commands are bound to this store, so they read and write the same folder as the direct
  // calls in the other tests.
  register_vault_cache_commands(registry, store);
  const auto run = [&](const char* name, const json& args) { return registry.dispatch(name, args); };

  const json written = {{"email", "jane@example.com"},
                        {"sealed", base64_encode(sealed_)},
                        {"salt", "salt"},
                        {"kdfIterations", 600000}};
  ASSERT_TRUE(run("vault_cache_write", written).ok);
  const CommandReply read = run("vault_cache_read", {{"email", "jane@example.com"}});
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value, (json{{"sealed", base64_encode(sealed_)}, {"salt", "salt"}, {"kdfIterations", 600000}}));

  // Each pair is a set of arguments and a piece of the expected error text, which is matched as a
  // substring. For the size case, (max/3 + 2) × 4 base64 characters decode to (max/3 + 2) × 3
  // bytes, which is always at least max + 4. With a max of 9, for example, that is 20 characters,
  // which decode to 15 bytes.
  const std::pair<json, const char*> refused[] = {
      {json{{"email", "jane@example.com"}, {"sealed", "not base64!"}, {"salt", "s"}, {"kdfIterations", 1}},
       "`sealed` of command `vault_cache_write`: not base64"},
      {json{{"email", "jane@example.com"}, {"sealed", "AAAA"}, {"salt", "s"}, {"kdfIterations", 0}},
       "`kdfIterations`"},
      {json{{"sealed", "AAAA"}, {"salt", "s"}, {"kdfIterations", 1}}, "`email` of command `vault_cache_write`: missing"},
      {json{{"email", "jane@example.com"}, {"sealed", std::string((kVaultCacheMaxBytes / 3 + 2) * 4, 'A')},
            {"salt", "s"}, {"kdfIterations", 1}},
       "too large to keep a copy on this device"},
  };
  for (const auto& [args, message] : refused) {
    const CommandReply reply = run("vault_cache_write", args);
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.error.find(message), std::string::npos) << reply.error;
  }
  // A refused write leaves the copy that was there.
  EXPECT_EQ(run("vault_cache_read", {{"email", "jane@example.com"}}).value, read.value);

  EXPECT_TRUE(run("vault_cache_remove", {{"email", "jane@example.com"}}).ok);
  // Reading an account that has no copy yields a JSON null value.
  EXPECT_EQ(run("vault_cache_read", {{"email", "jane@example.com"}}).value, nullptr);
}

}  // namespace
}  // namespace orvelle
