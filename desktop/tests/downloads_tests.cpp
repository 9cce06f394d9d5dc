// Download names: cleaning, numbering when taken, and downloads in progress.
#include <gtest/gtest.h>

#include <set>

#include "downloads.h"

namespace vt::desktop {
namespace {

TEST(Downloads, CleanFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"plan.zip", "plan.zip"},
      {"../../.bashrc", ".._.._.bashrc"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"   ", "download"},
      {"a\\b/c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"report\n.pdf", "report_.pdf"},
      {"  Smith, J. implant report.pdf ", "Smith, J. implant report.pdf"},
      {"/etc/passwd", "_etc_passwd"},
      {"Müller plan.zip", "Müller plan.zip"},
  };
  // Streaming the suggested name into the failure message identifies which case failed.
  for (const auto& [suggested, expected] : cases) EXPECT_EQ(clean_file_name(suggested), expected) << suggested;
}

// The extension is the text from the last dot on. A dot that only starts the name does not count,
// so ".profile" and "README" have no extension.
TEST(Downloads, Extension) {
  EXPECT_EQ(file_extension("plan.zip"), ".zip");
  EXPECT_EQ(file_extension("plan.tar.gz"), ".gz");
  EXPECT_EQ(file_extension(".profile"), "");
  EXPECT_EQ(file_extension("README"), "");
}

// The folder is a set handed in through a predicate, so unique_file_name is tested without
// touching disk. The number goes before the extension: "plan.zip" and "plan (1).zip" are taken, so
// the first free name is "plan (2).zip". A name without an extension gets the number at its end,
// and a free name comes back unchanged.
TEST(Downloads, TakenNamesAreNumbered) {
  std::set<std::string> folder = {"plan.zip", "plan (1).zip", ".profile", "README"};
  auto taken = [&](const std::string& name) { return folder.count(name) > 0; };
  EXPECT_EQ(unique_file_name("plan.zip", taken), "plan (2).zip");
  EXPECT_EQ(unique_file_name(".profile", taken), ".profile (1)");
  EXPECT_EQ(unique_file_name("README", taken), "README (1)");
  EXPECT_EQ(unique_file_name("report.pdf", taken), "report.pdf");
}

// The tracker treats the paths of downloads in progress as taken, alongside files on disk. So two
// downloads of "plan.zip" get "(1)" and "(2)" while plan.zip itself exists. The second claim's
// trailing slash on the folder still yields a single slash in the path.
TEST(Downloads, TwoDownloadsOfOneNameWhileTheFileExists) {
  std::set<std::string> on_disk = {"/home/u/Downloads/plan.zip"};
  auto exists = [&](const std::string& path) { return on_disk.count(path) > 0; };
  DownloadTracker tracker;
  EXPECT_EQ(tracker.claim(1, "/home/u/Downloads", "plan.zip", exists), "/home/u/Downloads/plan (1).zip");
  EXPECT_EQ(tracker.claim(2, "/home/u/Downloads/", "plan.zip", exists), "/home/u/Downloads/plan (2).zip");
  EXPECT_EQ(tracker.in_progress(), 2u);
  EXPECT_EQ(tracker.release(1), "/home/u/Downloads/plan (1).zip");
  EXPECT_EQ(tracker.release(1), "") << "a finished download is forgotten";
  EXPECT_EQ(tracker.claim(3, "/home/u/Downloads", "plan.zip", exists), "/home/u/Downloads/plan (1).zip")
      << "the name of a download no longer in progress is free again";
}

// Different ids with the same name get different paths even when nothing is on disk. Release by id
// returns each download's own path, in either order.
TEST(Downloads, SameUrlTwiceIsTwoDownloads) {
  DownloadTracker tracker;
  auto nothing = [](const std::string&) { return false; };
  std::string first = tracker.claim(7, "/d", "export.zip", nothing);
  std::string second = tracker.claim(8, "/d", "export.zip", nothing);
  EXPECT_NE(first, second);
  EXPECT_EQ(tracker.release(8), "/d/export (1).zip");
  EXPECT_EQ(tracker.release(7), "/d/export.zip");
}

// Each hostile name must end up as a direct child of "/d": the path starts with "/d/", holds no
// further slash and is not "/d/..". Releasing id 1 after each claim lets the next round reuse the
// id.
TEST(Downloads, HostileSuggestionsStayInTheFolder) {
  DownloadTracker tracker;
  auto nothing = [](const std::string&) { return false; };
  for (const char* suggested : {"../x", "..", "/abs/path", "a/../../b", "C:\\Windows\\x.dll"}) {
    std::string path = tracker.claim(1, "/d", suggested, nothing);
    tracker.release(1);
    ASSERT_EQ(path.rfind("/d/", 0), 0u) << suggested;
    // Searching from index 3 skips the slashes of the "/d/" prefix.
    EXPECT_EQ(path.find('/', 3), std::string::npos) << suggested << " -> " << path;
    EXPECT_NE(path, "/d/..") << suggested;
  }
}

}  // namespace
}  // namespace vt::desktop
