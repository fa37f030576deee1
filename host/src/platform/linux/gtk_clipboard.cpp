#include "platform/linux/gtk_clipboard.h"

#include <algorithm>
#include <memory>

namespace orvelle::gtk {
namespace {

using ReadDone = std::function<void(std::optional<std::string>)>;

constexpr char kPasswordManagerHint[] = "x-kde-passwordManagerHint";
constexpr guint kHintInfo = 1;

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  std::unique_ptr<ReadDone> done(static_cast<ReadDone*>(data));
  (*done)(text ? std::optional<std::string>(text) : std::nullopt);
}

GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

struct GtkClipboardService::SecretOffer {
  GtkClipboardService* owner;
  unsigned id;
  std::string text;
};

GtkClipboardService::~GtkClipboardService() {
  cancel_clear();
  // A secret does not outlive the program, and its offer must not outlive this object.
  if (current_offer_ != 0) gtk_clipboard_clear(system_clipboard());
}

void GtkClipboardService::write_text(const std::string& text) {
  GtkClipboard* clipboard = system_clipboard();
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Lets a clipboard manager keep the text after the program ends.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
}

void GtkClipboardService::write_secret(const std::string& text) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordManagerHint), 0, kHintInfo);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);

  auto* offer = new SecretOffer{this, next_offer_++, text};
  // Taking the clipboard releases what it held before (our previous offer included).
  if (gtk_clipboard_set_with_data(system_clipboard(), targets, static_cast<guint>(count), provide,
                                  release, offer)) {
    current_offer_ = offer->id;
  } else {
    delete offer;
    current_offer_ = 0;
  }
  gtk_target_table_free(targets, count);
  // No set_can_store: a secret must not be handed to a clipboard manager when the program ends.
  cancel_clear();
  if (current_offer_ != 0 && clear_after_ms_ > 0)
    clear_timer_ = g_timeout_add(static_cast<guint>(clear_after_ms_), clear_if_unchanged, this);
}

void GtkClipboardService::provide(GtkClipboard*, GtkSelectionData* data, guint info,
                                  gpointer offer_data) {
  const auto* offer = static_cast<const SecretOffer*>(offer_data);
  if (info == kHintInfo) {
    static constexpr char kSecret[] = "secret";
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(kSecret), sizeof kSecret - 1);
  } else {
    gtk_selection_data_set_text(data, offer->text.data(), static_cast<gint>(offer->text.size()));
  }
}

// Runs when the clipboard is taken by anyone (another program, or our own next copy).
void GtkClipboardService::release(GtkClipboard*, gpointer offer_data) {
  auto* offer = static_cast<SecretOffer*>(offer_data);
  if (offer->owner->current_offer_ == offer->id) offer->owner->current_offer_ = 0;
  std::fill(offer->text.begin(), offer->text.end(), '\0');
  delete offer;
}

gboolean GtkClipboardService::clear_if_unchanged(gpointer data) {
  auto* self = static_cast<GtkClipboardService*>(data);
  self->clear_timer_ = 0;
  // Still ours means nothing else was copied since: the secret goes.
  if (self->current_offer_ != 0) gtk_clipboard_clear(system_clipboard());
  return G_SOURCE_REMOVE;
}

void GtkClipboardService::cancel_clear() {
  if (clear_timer_) g_source_remove(clear_timer_);
  clear_timer_ = 0;
}

void GtkClipboardService::read_text(ReadDone done) {
  gtk_clipboard_request_text(system_clipboard(), on_text, new ReadDone(std::move(done)));
}

}  // namespace orvelle::gtk
