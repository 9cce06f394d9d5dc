// What the host asks of the desktop around it: the browser, the file manager, the user's
// folders and the program's own files.
#pragma once

#include <optional>
#include <string>

namespace vt::desktop {

// Opens a link in the system's browser (or mail/phone handler); failures are logged only.
void open_in_browser(const std::string& url);
// Shows a file in the file manager with the file selected, or at least opens its folder.
void reveal_file(const std::string& path);
// The user's Downloads folder (created when missing).
std::string downloads_folder();
// The folder of the program's installed resources ("model" lies in it): $VELTRANE_RESOURCES
// when set, else the executable's folder.
std::string resource_folder();
// The region file in the per-user configuration folder, and its reading, writing and removal.
std::string region_file();
std::optional<std::string> read_region_file();
void write_region_file(const std::string& region);
void delete_region_file();

}  // namespace vt::desktop
