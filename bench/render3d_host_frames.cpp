// Frame times of the 3D view at 800 × 600 in the desktop host (WebKitGTK), the figures beside the
// headless Chromium ones: the median of drawn-and-finished frames in full and in fast (dragging) mode
// for a generated 64³ ball in a cube. Runs the host in this process and drives its page; needs a
// display, so run it under a virtual one:
//   sh desktop/tests/under_display.sh build/<dir>/bin/render3d_host_frames [frames]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host.h"

namespace {

int frames = 9;
int exit_code = 1;

WebKitWebView* web_view() {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (!GTK_IS_APPLICATION_WINDOW(w->data)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
    if (child && WEBKIT_IS_WEB_VIEW(child)) found = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  return found;
}

// The page's part: a 800 × 600 view on the ball, then the medians of full and fast frames as text.
const char* measure_script = R"JS(
  for (let i = 0; i < 600 && !window.__veltrane3d; i++) await new Promise((r) => setTimeout(r, 100));
  if (!window.__veltrane3d) return 'error: the page has no 3D view';
  const probe = document.createElement('canvas').getContext('webgl2');
  if (!probe) return 'error: the webview offers no WebGL 2';
  const view = window.__veltrane3d.view();
  Object.assign(view.element.style, { width: '800px', height: '600px', minHeight: '0' });
  for (let i = 0; i < 100 && (view.canvas.width !== 800 || view.canvas.height !== 600); i++) {
    await new Promise((r) => setTimeout(r, 100));
  }
  const n = 64, centre = 32, radius = 20;
  const byte = (grey) => Math.round(((grey + 1024) / 4095) * 255);
  const data = new Uint8Array(n ** 3).fill(byte(-1000));
  for (let z = 0; z < n; z++) for (let y = 0; y < n; y++) for (let x = 0; x < n; x++) {
    if (Math.hypot(x - centre, y - centre, z - centre) <= radius) data[x + n * (y + n * z)] = byte(2000);
  }
  const description = { dims: [n, n, n], spacing: [1, 1, 1], origin: [0, 0, 0], axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]] };
  view.setVolume(description, { dims: description.dims, stride: 1, data });
  view.frame(description);
  if (!view.volumeDims) return 'error: the volume was not shown: ' + document.querySelector('.view-3d-note')?.textContent;
  view.measureFrames(2);
  const full = view.measureFrames(frames);
  view.setFast(true);
  view.measureFrames(2);
  const fast = view.measureFrames(frames);
  view.setFast(false);
  return `canvas ${view.canvas.width} x ${view.canvas.height}: ` +
    `full ${full.toFixed(1)} ms, fast ${fast.toFixed(1)} ms per frame (full / fast ${(full / fast).toFixed(2)})`;
)JS";

void measured(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    char* text = jsc_value_to_string(value);
    std::printf("ball 64³ in the desktop host: %s\n", text);
    exit_code = std::string(text).rfind("error", 0) == 0 ? 1 : 0;
    g_free(text);
    g_object_unref(value);
  } else {
    std::printf("the page failed: %s\n", error->message);
    g_error_free(error);
  }
  g_application_quit(g_application_get_default());
}

gboolean start(gpointer) {
  WebKitWebView* web = web_view();
  if (!web || webkit_web_view_is_loading(web)) return G_SOURCE_CONTINUE;
  std::string body = "const frames = " + std::to_string(frames) + ";" + measure_script;
  webkit_web_view_call_async_javascript_function(web, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, measured,
                                                 nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) frames = std::max(1, std::atoi(argv[1]));
  gchar* home = g_dir_make_tmp("veltrane-frames-XXXXXX", nullptr);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    g_setenv(variable, (std::string(home) + "/" + variable).c_str(), TRUE);
  }
  g_timeout_add(500, start, nullptr);
  char* host_argv[] = {argv[0], nullptr};
  vt::desktop::run_host(1, host_argv);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  g_free(home);
  return exit_code;
}
