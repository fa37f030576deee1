// The SQLite engine's read connections: reads beside an open write transaction see the last
// committed state without waiting; the transaction's own reads see its changes; a statement
// that writes still goes to the writer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "storage/sqlite_database.h"

namespace {

using orvelle::storage::SqliteDatabase;

class SqliteReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "orvelle-readers-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    db_ = std::make_unique<SqliteDatabase>(dir_ + "/vault.sqlite");
    db_->execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT NOT NULL)");
    db_->execute("INSERT INTO notes (text) VALUES ('committed')");
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  std::size_t count() { return db_->query("SELECT id FROM notes").size(); }

  std::string dir_;
  std::unique_ptr<SqliteDatabase> db_;
};

TEST_F(SqliteReaders, ReadsBesideAnOpenWriteSeeTheCommittedStateWithoutWaiting) {
  std::promise<void> written;
  std::promise<void> release;
  auto writer = std::async(std::launch::async, [&] {
    db_->transaction([&] {
      db_->execute("INSERT INTO notes (text) VALUES ('pending')");
      // The transaction's own reads see its change.
      EXPECT_EQ(count(), 2u);
      written.set_value();
      release.get_future().wait();
    });
  });
  written.get_future().wait();
  auto reader = std::async(std::launch::async, [&] { return count(); });
  // On the writer's connection this read would wait for the transaction to end.
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(2)), std::future_status::ready);
  EXPECT_EQ(reader.get(), 1u);
  release.set_value();
  writer.get();
  EXPECT_EQ(count(), 2u);
}

TEST_F(SqliteReaders, AQueryThatWritesGoesToTheWriter) {
  auto rows = db_->query("INSERT INTO notes (text) VALUES ('returned') RETURNING id");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(count(), 2u);
  auto text = db_->query_one("SELECT text FROM notes WHERE id = ?", {rows[0].integer(0)});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(0), "returned");
}

TEST_F(SqliteReaders, ErrorsOnAReaderAreReportedAndTheReaderStaysUsable) {
  EXPECT_THROW(db_->query("SELECT nothing FROM nowhere"), orvelle::storage::StorageError);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(count(), 1u);
}

TEST(SqliteInMemory, AnInMemoryDatabaseReadsOnItsOneConnection) {
  SqliteDatabase db(":memory:");
  db.execute("CREATE TABLE t (x INTEGER)");
  db.execute("INSERT INTO t (x) VALUES (7)");
  auto row = db.query_one("SELECT x FROM t");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->integer(0), 7);
}

}  // namespace
