// Where the page's downloads go: a safe file name in the Downloads folder that neither
// overwrites a file there nor collides with another download in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vt::desktop {

// The suggested name made safe for one file in one folder: each of \ / : * ? " < > | and
// every control character becomes "_", surrounding spaces go, and an empty name, "." or ".."
// becomes "download".
std::string clean_file_name(std::string_view suggested);

// The extension of a file name: the text from its last "." when that dot is not the first
// character, else empty (".profile" has none).
std::string_view file_extension(std::string_view name);

// The first of name, "{stem} (1){extension}", "{stem} (2){extension}", ... that is not taken.
std::string unique_file_name(const std::string& name, const std::function<bool(const std::string&)>& taken);

// The downloads in progress, each known by its own id (two downloads of one URL are two entries).
class DownloadTracker {
 public:
  // Chooses the destination in `folder` for a download and records it. `exists` says
  // whether a file of that path is already there.
  std::string claim(std::uint64_t download, const std::string& folder, std::string_view suggested,
                    const std::function<bool(const std::string&)>& exists);
  // Forgets a download; answers its destination (empty when unknown).
  std::string release(std::uint64_t download);
  size_t in_progress() const { return destinations_.size(); }

 private:
  bool is_destination(const std::string& path) const;

  std::map<std::uint64_t, std::string> destinations_;
};

}  // namespace vt::desktop
