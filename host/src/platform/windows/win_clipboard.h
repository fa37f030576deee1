// The Windows clipboard: Unicode text. A secret is copied with the formats that keep it out of
// clipboard monitors, the clipboard history (Win+V) and cloud clipboard sync.
#pragma once

#include "core/platform_services.h"

namespace orvelle::win {

// Registered clipboard format names Windows reads to leave a copy out of history and sync.
inline constexpr wchar_t kExcludeFromMonitoringFormat[] =
    L"ExcludeClipboardContentFromMonitorProcessing";
inline constexpr wchar_t kClipboardHistoryFormat[] = L"CanIncludeInClipboardHistory";
inline constexpr wchar_t kCloudClipboardFormat[] = L"CanUploadToCloudClipboard";

class WinClipboard : public Clipboard {
 public:
  void write_text(const std::string& text) override;
  void write_secret(const std::string& text) override;
  void read_text(std::function<void(std::optional<std::string>)> done) override;

 private:
  void put(const std::string& text, bool secret);
};

}  // namespace orvelle::win
