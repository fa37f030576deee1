#include "core/device_settings.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/device_settings_commands.h"

namespace orvelle {
namespace {

using nlohmann::json;

class DeviceSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* dir = g_dir_make_tmp("orvelle-device-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    dir_ = dir;
    g_free(dir);
    path_ = dir_ + "/nested/device-settings.json";
  }
  void TearDown() override {
    g_remove(path_.c_str());
    g_rmdir((dir_ + "/nested").c_str());
    g_rmdir(dir_.c_str());
  }
  void write(const std::string& text) {
    g_mkdir_with_parents((dir_ + "/nested").c_str(), 0700);
    std::ofstream(path_) << text;
  }
  std::string dir_, path_;
};

TEST(DeviceSettings, DefaultsLockAfterFifteenMinutesAndKeepTheClipboard) {
  EXPECT_EQ(DeviceSettings{}.lock_after_minutes, 15);
  EXPECT_EQ(DeviceSettings{}.clear_clipboard_seconds, 0);
}

TEST(DeviceSettings, MergeAcceptsOnlyTheOfferedChoices) {
  const DeviceSettings base;
  EXPECT_EQ(merge_device_settings(base, {{"lockAfterMinutes", 0}}).lock_after_minutes, 0);
  EXPECT_EQ(merge_device_settings(base, {{"clearClipboardSeconds", 120}}),
            (DeviceSettings{15, 120}));
  for (const json& bad :
       {json{{"lockAfterMinutes", 7}}, json{{"lockAfterMinutes", "5"}},
        json{{"lockAfterMinutes", 5.5}}, json{{"clearClipboardSeconds", -30}}, json::array()}) {
    EXPECT_THROW(merge_device_settings(base, bad), std::invalid_argument) << bad.dump();
  }
}

TEST_F(DeviceSettingsFile, MissingOrDamagedFilesGiveDefaultsFieldByField) {
  EXPECT_EQ(load_device_settings(path_), DeviceSettings{});
  write("{not json");
  EXPECT_EQ(load_device_settings(path_), DeviceSettings{});
  write(R"({"lockAfterMinutes": 99, "clearClipboardSeconds": 30})");
  EXPECT_EQ(load_device_settings(path_), (DeviceSettings{15, 30}));
}

TEST_F(DeviceSettingsFile, SaveCommandStoresAppliesAndRefusesBadValues) {
  CommandRegistry commands;
  DeviceSettings current;
  int applied = 0;
  register_device_settings_commands(commands, current, path_,
                                    [&](const DeviceSettings&) { ++applied; });

  auto saved = commands.dispatch("device_settings_save", {{"settings", {{"lockAfterMinutes", 5}}}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, (json{{"lockAfterMinutes", 5}, {"clearClipboardSeconds", 0}}));
  EXPECT_EQ(load_device_settings(path_), (DeviceSettings{5, 0})) << "stored on disk";
  EXPECT_EQ(commands.dispatch("device_settings_load", json::object()).value, saved.value);

  auto refused =
      commands.dispatch("device_settings_save", {{"settings", {{"clearClipboardSeconds", 45}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Clear copied secrets after must be one of 0, 30, 60, 120.");
  EXPECT_EQ(current, (DeviceSettings{5, 0}));
  EXPECT_EQ(applied, 1);
}

}  // namespace
}  // namespace orvelle
