// The two windows the host creates at start. Sizes are logical pixels.
#pragma once

#include <array>
#include <string_view>

namespace orvelle {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kQuickSearchWindow = "quicksearch";

struct WindowConfig {
  std::string_view label;
  std::string_view page;  // path of the page inside the stored UI assets
  std::string_view title;
  int width;
  int height;
  int min_width;  // 0: no minimum
  int min_height;
  bool centered;
  bool visible_at_start;
  bool decorated;  // frame and title bar
  bool resizable;
  bool always_on_top;
  bool skip_taskbar;
};

inline constexpr std::array<WindowConfig, 2> kWindowTable{{
    {kMainWindow, "index.html", "Orvelle", 1080, 720, 760, 520, true, true, true, true, false,
     false},
    {kQuickSearchWindow, "quicksearch.html", "Orvelle Quick Search", 560, 52, 0, 0, true, false,
     false, false, true, true},
}};

const WindowConfig* find_window_config(std::string_view label);

}  // namespace orvelle
