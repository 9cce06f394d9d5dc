// Download file names and the downloads in progress.
#include "downloads.h"

namespace vt::desktop {

// Example: "  a/b:c.txt " becomes "  a_b_c.txt ", then trims to "a_b_c.txt"; " .. " trims to ".."
// and becomes "download". Only spaces are trimmed, since tabs have already become "_".
std::string clean_file_name(std::string_view suggested) {
  std::string name;
  for (char c : suggested) {
    // The unsigned cast keeps bytes of 0x80 and above from counting as control characters, so
    // UTF-8 names pass through unchanged.
    bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    bool reserved = std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
    name += control || reserved ? '_' : c;
  }
  size_t first = name.find_first_not_of(' ');
  size_t last = name.find_last_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string_view file_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  // "archive.tar.gz" gives ".gz"; a leading dot alone gives none.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

// Tries names until `taken` says no: with "scan.stl" and "scan (1).stl" taken it answers "scan
// (2).stl".
std::string unique_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  std::string extension(file_extension(name));
  std::string stem = name.substr(0, name.size() - extension.size());
  for (unsigned n = 1;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!taken(candidate)) return candidate;
  }
}

std::string DownloadTracker::claim(std::uint64_t download, const std::string& folder,
                                   std::string_view suggested,
                                   const std::function<bool(const std::string&)>& exists) {
  // "/home/a/Downloads" gains a "/"; an empty folder leaves the name relative.
  std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::string name = unique_file_name(clean_file_name(suggested), [&](const std::string& candidate) {
    std::string path = prefix + candidate;
    // Paths held by other downloads in progress count as taken, since their files may not exist on
    // disk yet.
    return exists(path) || is_destination(path);
  });
  std::string path = prefix + name;
  destinations_[download] = path;
  return path;
}

std::string DownloadTracker::release(std::uint64_t download) {
  auto found = destinations_.find(download);
  if (found == destinations_.end()) return {};
  std::string path = std::move(found->second);
  destinations_.erase(found);
  return path;
}

bool DownloadTracker::is_destination(const std::string& path) const {
  for (const auto& [id, destination] : destinations_) {
    if (destination == path) return true;
  }
  return false;
}

}  // namespace vt::desktop
