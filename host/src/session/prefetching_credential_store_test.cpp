#include "session/prefetching_credential_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvelle {
namespace {

// A store whose reads can be held until the test lets them go, and which notices two callers
// using it at the same time.
class GatedStore final : public CredentialStore {
 public:
  std::optional<std::string> secret;
  std::optional<std::string> failure;
  std::atomic<int> reads{0};
  std::atomic<bool> overlapped{false};

  void open_gate() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

  std::optional<std::string> read() override {
    Busy busy(*this);
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
    ++reads;
    if (failure) throw CredentialStoreError(*failure);
    return secret;
  }
  void write(std::string_view text) override {
    Busy busy(*this);
    std::lock_guard lock(mutex_);
    secret = std::string(text);
  }
  void remove() override {
    Busy busy(*this);
    std::lock_guard lock(mutex_);
    secret.reset();
  }

 private:
  struct Busy {
    explicit Busy(GatedStore& s) : store(s) {
      if (store.busy_.exchange(true)) store.overlapped = true;
    }
    ~Busy() { store.busy_ = false; }
    GatedStore& store;
  };

  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::atomic<bool> busy_{false};
};

struct Made {
  GatedStore* inner;
  std::unique_ptr<PrefetchingCredentialStore> store;
};

Made make(std::optional<std::string> secret, std::optional<std::string> failure = {}) {
  auto inner = std::make_unique<GatedStore>();
  inner->secret = std::move(secret);
  inner->failure = std::move(failure);
  GatedStore* raw = inner.get();
  return {raw, std::make_unique<PrefetchingCredentialStore>(std::move(inner))};
}

TEST(PrefetchingCredentialStore, FirstReadIsTheEarlyOneAndLaterReadsAskTheStoreAgain) {
  auto [inner, store] = make(std::string("record"));
  // The read started with the store; the first caller waits for that one, not a second.
  std::thread opener([inner = inner] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    inner->open_gate();
  });
  EXPECT_EQ(store->read(), std::optional<std::string>("record"));
  opener.join();
  EXPECT_EQ(inner->reads, 1);
  inner->secret = "changed";
  EXPECT_EQ(store->read(), std::optional<std::string>("changed"));
  EXPECT_EQ(inner->reads, 2);
  EXPECT_EQ(store->read(), std::optional<std::string>("changed"));
  EXPECT_FALSE(inner->overlapped);
}

TEST(PrefetchingCredentialStore, AFailedEarlyReadIsReportedOnceThenReadsAreTriedAgain) {
  auto [inner, store] = make(std::nullopt, std::string("no Secret Service"));
  inner->open_gate();
  EXPECT_THROW(
      {
        try {
          store->read();
        } catch (const CredentialStoreError& e) {
          EXPECT_STREQ(e.what(), "no Secret Service");
          throw;
        }
      },
      CredentialStoreError);
  inner->failure.reset();
  EXPECT_EQ(store->read(), std::nullopt);
  EXPECT_EQ(inner->reads, 2);
}

TEST(PrefetchingCredentialStore, AWriteOrRemovalBeforeTheFirstReadIsNotAnsweredWithTheStaleRecord) {
  for (const bool removal : {false, true}) {
    auto [inner, store] = make(std::string("old"));
    // The early read is still held when the write comes: the write waits for it, never runs
    // beside it, and the next read sees the new state.
    std::thread opener([inner = inner] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      inner->open_gate();
    });
    if (removal)
      store->remove();
    else
      store->write("new");
    opener.join();
    EXPECT_EQ(store->read(), removal ? std::nullopt : std::optional<std::string>("new"));
    EXPECT_EQ(inner->reads, 2);
    EXPECT_FALSE(inner->overlapped);
  }
}

TEST(PrefetchingCredentialStore, AnUnclaimedEarlyReadIsWaitedForOnDestruction) {
  auto [inner, store] = make(std::string("record"));
  inner->open_gate();
  store.reset();  // the reading thread may still run: the store must not go before it ends
  SUCCEED();
}

}  // namespace
}  // namespace orvelle
