#include "platform/linux/gtk_clipboard.h"

#include <memory>

#include "platform/linux/gtk_compat.h"

namespace orvelle::gtk {
namespace {

using ReadDone = std::function<void(std::optional<std::string>)>;

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<ReadDone> done(static_cast<ReadDone*>(data));
  (*done)(text ? std::optional<std::string>(text) : std::nullopt);
}

}  // namespace

void GtkClipboardService::write_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Lets a clipboard manager keep the text after the program ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

void GtkClipboardService::read_text(ReadDone done) {
  gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_text,
                             new ReadDone(std::move(done)));
}

}  // namespace orvelle::gtk
