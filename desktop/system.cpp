// Browser, file manager, folders and the region file, through GIO.
#include "system.h"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <filesystem>

#include "identity.h"

namespace vt::desktop {

// GIO picks the handler for the URI's scheme, so mailto: and tel: links reach the mail or phone
// program.
void open_in_browser(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    g_warning("Couldn't open %s: %s", url.c_str(), error->message);
    g_error_free(error);
  }
}

// The fallback opens the file's folder with whatever handles file URIs.
static void open_folder_of(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* uri = g_filename_to_uri(folder, nullptr, nullptr);
  if (uri) open_in_browser(uri);
  g_free(uri);
  g_free(folder);
}

// The callback owns the heap copy of the path and deletes it on both branches. A failed or
// timed-out ShowItems call falls back to opening the folder.
static void revealed(GObject* source, GAsyncResult* result, gpointer data) {
  std::string* path = static_cast<std::string*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
  } else {
    g_error_free(error);
    open_folder_of(*path);
  }
  delete path;
}

void reveal_file(const std::string& path) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // Without a session bus, or when the path can't become a URI, the folder is opened directly.
  if (!bus || !uri) {
    open_folder_of(path);
  } else {
    const gchar* uris[] = {uri, nullptr};
    // ShowItems takes an array of URIs and an empty startup id, with a five-second timeout.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, revealed, new std::string(path));
  }
  g_free(uri);
  if (bus) g_object_unref(bus);
}

std::string downloads_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Falls back to "~/Downloads" when the user folder isn't configured. A missing folder is created
  // with mode 0700.
  std::string folder = special ? special : std::string(g_get_home_dir()) + "/Downloads";
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder;
}

std::string resource_folder() {
  // A non-empty VELTRANE_RESOURCES wins; an empty one is ignored. Otherwise the folder of the
  // /proc/self/exe link is used, or "." when it can't be read.
  if (const char* set = g_getenv("VELTRANE_RESOURCES"); set && *set) return set;
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : executable.parent_path().string();
}

std::string region_file() {
  // The path is the user config folder, then the application id, then "region".
  gchar* path = g_build_filename(g_get_user_config_dir(), identity::application_id, "region", nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

std::optional<std::string> read_region_file() {
  gchar* text = nullptr;
  gsize size = 0;
  // A missing or unreadable file gives nullopt. The text is returned raw, and region_named trims
  // it.
  if (!g_file_get_contents(region_file().c_str(), &text, &size, nullptr)) return std::nullopt;
  std::string result(text, size);
  g_free(text);
  return result;
}

void write_region_file(const std::string& region) {
  std::string path = region_file();
  gchar* folder = g_path_get_dirname(path.c_str());
  // The parent folder is created first, because g_file_set_contents does not create folders.
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  if (!g_file_set_contents(path.c_str(), region.c_str(), static_cast<gssize>(region.size()), nullptr)) {
    g_warning("Couldn't write %s", path.c_str());
  }
}

void delete_region_file() {
  // The result is ignored, so removing a missing file is not an error.
  g_unlink(region_file().c_str());
}

}  // namespace vt::desktop
