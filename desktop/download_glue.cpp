// The page's downloads: saved into the Downloads folder under a free, safe name, and shown
// in the file manager once complete.
#include <glib/gstdio.h>

#include "host.h"
#include "system.h"

namespace vt::desktop {

namespace {

// One context per download, shared by its three handlers; its id keys the download's entry in the
// host's tracker, so two downloads of one address claim and release separate destinations.
struct DownloadContext {
  Host* host;
  std::uint64_t id;
};

bool file_exists(const std::string& path) {
  return g_file_test(path.c_str(), G_FILE_TEST_EXISTS);
}

// The claim already skips names that exist or that another download in progress holds; overwriting
// is also refused, so a file that appears at the path after the claim is not replaced. Answering
// TRUE keeps the destination set here.
gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
  auto* context = static_cast<DownloadContext*>(data);
  std::string path = context->host->downloads.claim(context->id, downloads_folder(), suggested ? suggested : "",
                                                   file_exists);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

// Releasing here leaves no entry for the "finished" that follows, so a failed download is never
// revealed.
void on_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* context = static_cast<DownloadContext*>(data);
  g_warning("Download failed: %s", error->message);
  context->host->downloads.release(context->id);
}

// "finished" follows "failed" too; only a download still tracked has succeeded.
void on_finished(WebKitDownload* download, gpointer data) {
  auto* context = static_cast<DownloadContext*>(data);
  std::string path = context->host->downloads.release(context->id);
  if (!path.empty()) reveal_file(path);
}

// The context is freed only through the "finished" connection's destroy notify, so one delete
// covers all three handlers.
void free_context(gpointer data, GClosure*) { delete static_cast<DownloadContext*>(data); }

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // Ids start at 1 and are not reused within one run, so a late release cannot forget a newer
  // download's destination.
  static std::uint64_t next_id = 0;
  auto* context = new DownloadContext{static_cast<Host*>(data), ++next_id};
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), context);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), context);
  g_signal_connect_data(download, "finished", G_CALLBACK(on_finished), context, free_context, GConnectFlags(0));
}

}  // namespace

void install_download_handler(Host& host, WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &host);
}

}  // namespace vt::desktop
