// The native menu: File, Edit, Account, Window and Help, with the leave items going through
// the leave check.
#include "host.h"
#include "identity.h"

namespace vt::desktop {

namespace {

Host* host_of(gpointer data) { return static_cast<Host*>(data); }

// Each leave item goes through start_leave, so the page is asked about unsaved work before
// anything happens.
void on_local(GSimpleAction*, GVariant*, gpointer data) { start_leave(*host_of(data), {LeaveAction::Kind::GoLocal, {}, {}}); }
void on_quit(GSimpleAction*, GVariant*, gpointer data) { start_leave(*host_of(data), {LeaveAction::Kind::Quit, {}, {}}); }
void on_patients(GSimpleAction*, GVariant*, gpointer data) { start_leave(*host_of(data), {LeaveAction::Kind::GoPatients, {}, {}}); }
void on_sign_out(GSimpleAction*, GVariant*, gpointer data) { start_leave(*host_of(data), {LeaveAction::Kind::SignOutFromMenu, {}, {}}); }

// gtk_window_close asks the window to close as the user's close button does, rather than
// destroying it, so the window's own close handling applies.
void on_close(GSimpleAction*, GVariant*, gpointer data) {
  if (host_of(data)->window) gtk_window_close(host_of(data)->window);
}
// Window actions do nothing until the window exists.
void on_minimize(GSimpleAction*, GVariant*, gpointer data) {
  if (host_of(data)->window) gtk_window_iconify(host_of(data)->window);
}
void on_maximize(GSimpleAction*, GVariant*, gpointer data) {
  GtkWindow* window = host_of(data)->window;
  if (!window) return;
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window); else gtk_window_maximize(window);
}

// Edit commands go to the focused field of the page.
void on_edit(GSimpleAction* action, GVariant*, gpointer data) {
  static const std::pair<const char*, const char*> commands[] = {
      {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
      {"cut", WEBKIT_EDITING_COMMAND_CUT},   {"copy", WEBKIT_EDITING_COMMAND_COPY},
      {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
  };
  Host& host = *host_of(data);
  if (!host.view) return;
  std::string_view name = g_action_get_name(G_ACTION(action));
  for (const auto& [id, command] : commands) {
    if (name == id) webkit_web_view_execute_editing_command(host.view, command);
  }
}

// The dialog is destroyed on any response, including its close button.
void on_about(GSimpleAction*, GVariant*, gpointer data) {
  const char* credits[] = {"DentalSegmentator nnU-Net model for dental CBCT segmentation, by its authors "
                           "(licence CC BY 4.0)", nullptr};
  GtkWidget* about = gtk_about_dialog_new();
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(about);
  gtk_about_dialog_set_program_name(dialog, identity::product);
  gtk_about_dialog_set_version(dialog, identity::version);
  gtk_about_dialog_set_copyright(dialog, identity::copyright);
  gtk_about_dialog_set_comments(dialog, "Implant planning on your computer.");
  gtk_about_dialog_add_credit_section(dialog, "AI segmentation model", credits);
  if (host_of(data)->window) gtk_window_set_transient_for(GTK_WINDOW(about), host_of(data)->window);
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(about);
}

// The accel attribute is only shown beside the label; only quit and close get working shortcuts,
// through gtk_application_set_accels_for_action in install_menu.
void add_item(GMenu* menu, const char* label, const char* action, const char* accel = nullptr) {
  GMenuItem* item = g_menu_item_new(label, action);
  if (accel) g_menu_item_set_attribute(item, "accel", "s", accel);
  g_menu_append_item(menu, item);
  g_object_unref(item);
}

// A menu whose items are given as sections (GTK draws a separator between sections).
GMenu* file_menu() {
  GMenu* menu = g_menu_new();
  GMenu* open = g_menu_new();
  add_item(open, "Open files from this computer", "app.local");
  GMenu* close = g_menu_new();
  add_item(close, "Close Window", "app.close");
  add_item(close, "Exit", "app.quit");
  // Each section holds its own reference to the submenu, so the local references are dropped right
  // after.
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(open));
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(close));
  g_object_unref(open);
  g_object_unref(close);
  return menu;
}

// Edit items show their usual keys; the page receives those keys itself.
GMenu* edit_menu() {
  GMenu* menu = g_menu_new();
  GMenu* history = g_menu_new();
  add_item(history, "Undo", "app.undo", "<Primary>z");
  add_item(history, "Redo", "app.redo", "<Primary><Shift>z");
  GMenu* clipboard = g_menu_new();
  add_item(clipboard, "Cut", "app.cut", "<Primary>x");
  add_item(clipboard, "Copy", "app.copy", "<Primary>c");
  add_item(clipboard, "Paste", "app.paste", "<Primary>v");
  add_item(clipboard, "Select All", "app.select-all", "<Primary>a");
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(history));
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(clipboard));
  g_object_unref(history);
  g_object_unref(clipboard);
  return menu;
}

// Items go in order with no separators, and the caller owns the returned menu.
GMenu* simple_menu(std::initializer_list<std::pair<const char*, const char*>> items) {
  GMenu* menu = g_menu_new();
  for (const auto& [label, action] : items) add_item(menu, label, action);
  return menu;
}

// Takes over the caller's reference, so a menu built inline, as file_menu() is, leaks nothing once
// the bar holds it.
void append_submenu(GMenu* bar, const char* label, GMenu* menu) {
  g_menu_append_submenu(bar, label, G_MENU_MODEL(menu));
  g_object_unref(menu);
}

}  // namespace

void install_menu(Host& host) {
  // Every entry receives &host as its data; menu items name these as "app.<name>", so a renamed
  // entry must be renamed in the menus and in on_edit's table too.
  static const GActionEntry actions[] = {
      {"local", on_local, nullptr, nullptr, nullptr, {}},       {"quit", on_quit, nullptr, nullptr, nullptr, {}},
      {"patients", on_patients, nullptr, nullptr, nullptr, {}}, {"sign-out", on_sign_out, nullptr, nullptr, nullptr, {}},
      {"close", on_close, nullptr, nullptr, nullptr, {}},       {"minimize", on_minimize, nullptr, nullptr, nullptr, {}},
      {"maximize", on_maximize, nullptr, nullptr, nullptr, {}}, {"about", on_about, nullptr, nullptr, nullptr, {}},
      {"undo", on_edit, nullptr, nullptr, nullptr, {}},         {"redo", on_edit, nullptr, nullptr, nullptr, {}},
      {"cut", on_edit, nullptr, nullptr, nullptr, {}},          {"copy", on_edit, nullptr, nullptr, nullptr, {}},
      {"paste", on_edit, nullptr, nullptr, nullptr, {}},        {"select-all", on_edit, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(host.application), actions, G_N_ELEMENTS(actions), &host);
  // The key lists end with nullptr and are static, outliving this call.
  static const char* quit_keys[] = {"<Primary>q", nullptr};
  static const char* close_keys[] = {"<Primary>w", nullptr};
  gtk_application_set_accels_for_action(host.application, "app.quit", quit_keys);
  gtk_application_set_accels_for_action(host.application, "app.close", close_keys);

  GMenu* bar = g_menu_new();
  append_submenu(bar, "_File", file_menu());
  append_submenu(bar, "_Edit", edit_menu());
  append_submenu(bar, "_Account", simple_menu({{"Your patients", "app.patients"}, {"Sign out", "app.sign-out"}}));
  append_submenu(bar, "_Window", simple_menu({{"Minimize", "app.minimize"}, {"Maximize", "app.maximize"}}));
  append_submenu(bar, "_Help", simple_menu({{"About Veltrane", "app.about"}}));
  // The application keeps its own reference to the bar, so the local one is released.
  gtk_application_set_menubar(host.application, G_MENU_MODEL(bar));
  g_object_unref(bar);
}

}  // namespace vt::desktop
