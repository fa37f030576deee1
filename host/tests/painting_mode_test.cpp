#include "core/painting_mode.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

TEST(PaintingMode, PaintsOnTheCpuOnlyWhenGlWouldBeSoftware) {
  struct Case {
    bool render_node;
    std::optional<std::string_view> always_software;
    bool cpu;
  };
  const Case cases[] = {
      {true, std::nullopt, false},  // a GPU: the compositor stays
      {false, std::nullopt, true},  // no GPU: Mesa would render in software
      {true, "1", true},
      {true, "true", true},
      {true, "yes", true},
      {true, "0", false},
      {true, "FALSE", false},
      {true, "no", false},
      {false, "0", true},  // asking for hardware GL does not make a GPU appear
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("render node ") + (c.render_node ? "yes" : "no") +
                 ", LIBGL_ALWAYS_SOFTWARE=" + std::string(c.always_software.value_or("(unset)")));
    EXPECT_EQ(paint_on_cpu({c.render_node, c.always_software}), c.cpu);
  }
}

}  // namespace
}  // namespace orvelle
