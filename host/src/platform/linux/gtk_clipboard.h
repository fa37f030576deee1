// The system clipboard (the CLIPBOARD selection) through GtkClipboard.
#pragma once

#include <string>

#include "core/platform_services.h"
#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {

class GtkClipboardService : public Clipboard {
 public:
  ~GtkClipboardService() override;
  void write_text(const std::string& text) override;
  // Offers the text together with the `x-kde-passwordManagerHint` target holding "secret",
  // which clipboard managers honour by not recording it, and clears the clipboard after
  // clear_after_ms (0: never) if it still holds this copy.
  void write_secret(const std::string& text) override;
  void read_text(std::function<void(std::optional<std::string>)> done) override;

  void set_clear_after_ms(long long ms) { clear_after_ms_ = ms; }

 private:
  struct SecretOffer;
  static void provide(GtkClipboard*, GtkSelectionData* data, guint info, gpointer offer);
  static void release(GtkClipboard*, gpointer offer);
  static gboolean clear_if_unchanged(gpointer self);
  void cancel_clear();

  long long clear_after_ms_ = 0;
  unsigned current_offer_ = 0;  // the secret we still own on the clipboard, 0 for none
  unsigned next_offer_ = 1;
  guint clear_timer_ = 0;
};

}  // namespace orvelle::gtk
