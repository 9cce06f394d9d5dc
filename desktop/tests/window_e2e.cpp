// The desktop host end to end, under a virtual display: the window opens on the embedded
// application, the threaded engine runs, the page's commands answer, downloads land under
// free names, foreign pages stay out, a leave with an unsaved
// plan asks the user once however often Quit is pressed, a silent page is asked about after
// the wait, a second start hands over to the first, and the window is not blank.
//
//   window_e2e <veltrane executable> <screenshot folder>
//
// Runs the host in this process (the same run_host as the executable) and drives it from the
// main loop. Exits 77 (skipped) when the application's build output was not embedded.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets.h"
#include "host.h"
#include "leave_flow.h"

namespace {

using namespace vt::desktop;

// State shared between the scenario, which runs as a main-loop callback, and main, which reports
// after run_host returns.
std::vector<std::string> failures;
bool scenario_finished = false;
std::string executable, shots, downloads;

// Prints one line per check and collects the failures; the exit code of main depends on this list
// being empty.
void check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) failures.push_back(what);
}

// Runs the main loop until `done` holds or `limit_ms` passes (a guard against hanging, not
// a measurement); answers whether it holds.
bool wait_for(const std::function<bool()>& done, int limit_ms) {
  // Monotonic time is in microseconds, so the limit is scaled by 1000. Each round runs one
  // non-blocking main-loop iteration and sleeps 2 ms, so the host keeps handling its events while
  // the scenario runs inside a callback.
  gint64 end = g_get_monotonic_time() + gint64(limit_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

// Keeps the main loop turning for ms milliseconds, so the host can react before the next check.
void settle(int ms) {
  wait_for([] { return false; }, ms);
}

// Takes the last visible application window in the toplevel list; message dialogs are not
// application windows, so they never match.
GtkWindow* main_window() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_APPLICATION_WINDOW(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_WINDOW(w->data);
  }
  g_list_free(windows);
  return found;
}

// The web view must be the window's direct child; anything else, or no window, gives null.
WebKitWebView* view() {
  GtkWindow* window = main_window();
  GtkWidget* child = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return child && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

// Visible message dialogs are matched by their text against leave_question, so other dialogs are
// ignored. The text property is returned as a copy that must be freed.
std::vector<GtkMessageDialog*> leave_dialogs() {
  std::vector<GtkMessageDialog*> dialogs;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (!GTK_IS_MESSAGE_DIALOG(w->data) || !gtk_widget_get_visible(GTK_WIDGET(w->data))) continue;
    gchar* text = nullptr;
    g_object_get(w->data, "text", &text, nullptr);
    if (text && std::string(text) == leave_question) dialogs.push_back(GTK_MESSAGE_DIALOG(w->data));
    g_free(text);
  }
  g_list_free(windows);
  return dialogs;
}

struct Evaluation {
  bool done = false;
  std::string value;
};

// Completion callback for the page call. It stores the result as text, or "error: " followed by
// the message, then sets done so the waiting loop can stop.
void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* evaluation = static_cast<Evaluation*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) {
    char* text = jsc_value_to_string(value);
    evaluation->value = text;
    g_free(text);
    g_object_unref(value);
  } else {
    evaluation->value = std::string("error: ") + error->message;
    g_error_free(error);
  }
  evaluation->done = true;
}

// Runs an async function body in the page and answers its result as text.
std::string page(const std::string& body) {
  WebKitWebView* web = view();
  // A missing view answers "no view", so the checks that follow fail with readable text.
  if (!web) return "no view";
  Evaluation evaluation;
  webkit_web_view_call_async_javascript_function(web, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr, evaluated,
                                                 &evaluation);
  wait_for([&] { return evaluation.done; }, 20000);
  return evaluation.value;
}

// Runs a command synchronously and returns its standard output, or empty text if it could not run;
// the exit status is not looked at.
std::string shell(const std::string& command) {
  gchar* out = nullptr;
  gint status = 0;
  g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

// Triggers a named action of the default application, the way a menu entry or shortcut would.
void activate(const char* action) {
  g_action_group_activate_action(G_ACTION_GROUP(g_application_get_default()), action, nullptr);
}

// Captures the screen (the main window and any dialog over it) and checks that the main
// window's area holds a drawn page: many colours and a spread of brightness.
void screenshot_is_not_blank(const std::string& name) {
  // One second lets the page paint before the whole screen is captured. The capture is then
  // cropped to the window's size from the top-left corner, which expects the window at the origin
  // of the virtual display. A standard deviation above 0.05 and more than 16 distinct colours
  // count as a drawn page.
  settle(1000);
  std::string path = shots + "/" + name;
  shell("import -window root " + path);
  GtkWindow* window = main_window();
  int width = 0, height = 0;
  if (window) gtk_window_get_size(window, &width, &height);
  std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+0+0";
  shell("convert " + path + " -crop " + crop + " +repage " + path + ".window.png");
  path += ".window.png";
  double deviation = std::atof(shell("convert " + path + " -format %[fx:standard_deviation] info:").c_str());
  int colours = std::atoi(shell("convert " + path + " -format %k info:").c_str());
  check(deviation > 0.05 && colours > 16, "screenshot " + path + " is not blank (deviation " +
                                              std::to_string(deviation) + ", " + std::to_string(colours) + " colours)");
}

// First waits for the web view, then polls the page text until it names either engine, so a
// single-threaded fallback fails the check quickly instead of waiting out the limit. Then it
// checks shared memory, the start page's headers, the wasm module's type and a 404, all from
// inside the page.
void page_runs_threaded_engine() {
  check(wait_for([] { return view() != nullptr; }, 30000), "the main window shows a webview");
  std::string status;
  bool settled = wait_for([&] {
    status = page("return document.body.innerText");
    return status.find("Engine: threaded") != std::string::npos || status.find("Engine: single") != std::string::npos;
  }, 60000);
  check(settled && status.find("Engine: threaded") != std::string::npos, "the page reports the threaded engine: " + status);
  check(page("return typeof SharedArrayBuffer") == "function", "shared memory is available to the page");
  check(page("const r = await fetch(location.href); return r.headers.get('cross-origin-opener-policy') + ' ' + "
             "r.headers.get('cross-origin-embedder-policy') + ' ' + r.headers.get('content-type')") ==
            "same-origin require-corp text/html; charset=utf-8",
        "the start page carries the isolation headers and its type");
  check(page("const r = await fetch('engine-mt.wasm'); return r.headers.get('content-type') + ' ' + "
             "r.headers.get('cross-origin-embedder-policy')") == "application/wasm require-corp",
        "the threaded engine's module is served as WebAssembly");
  check(page("const r = await fetch('no/such/file.js'); return String(r.status)") == "404", "an unknown file is a 404");
}

// The page's message channel to the host; posting returns a promise.
const char* post = "window.webkit.messageHandlers.veltrane.postMessage";

// The text of a command's result, or "Error: {message}" when it fails.
std::string invoke(const std::string& command, const std::string& args) {
  return page("try { const r = await window.__veltraneDesktop.invoke('" + command + "', " + args + ");"
              " return r instanceof ArrayBuffer ? 'bytes: ' + new TextDecoder().decode(r) : String(r) }"
              " catch (e) { return (e instanceof Error ? 'Error: ' : 'not an Error: ') + e.message }");
}

// The model command reads the test file installed by main. Posting directly returns an address
// that serves once: the first fetch gets 200 and the second 404. Pointing the resources variable
// at a missing folder afterwards passes only if the variable is read when the command runs.
void commands_answer() {
  check(invoke("leave", "{target: 'nowhere'}") == "Error: no such place: nowhere",
        "leave to an unknown place fails with its text");
  check(invoke("model", "{}") == "bytes: onnx test bytes", "the model command hands over the installed file's bytes");
  check(invoke("update", "{}") == "Error: no such command: update", "an unknown command fails");
  std::string twice = page("const r = await window.webkit.messageHandlers.veltrane.postMessage({command: 'model'});"
                           " const first = await fetch(r); const second = await fetch(r);"
                           " return first.status + ' ' + second.status");
  check(twice == "200 404", "a model address serves once: " + twice);
  g_setenv("VELTRANE_RESOURCES", "/nonexistent", TRUE);
  check(invoke("model", "{}") == "Error: no model in /nonexistent/model", "a missing model names its folder");
}

// A download of `name` holding `text`, started the way the page saves files.
std::string download_script(const std::string& name, const std::string& text) {
  return "{ const a = document.createElement('a'); a.download = '" + name + "';"
         " a.href = URL.createObjectURL(new Blob(['" + text + "'])); document.body.append(a); a.click(); a.remove(); }";
}

std::string file_text(const std::string& path) {
  gchar* text = nullptr;
  // "(missing)" never equals downloaded text, so a file not yet written keeps wait_for looping.
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return "(missing)";
  std::string result = text;
  g_free(text);
  return result;
}

// Lists the folder's names, each quoted, for failure messages.
std::string listing(const std::string& folder) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names += " '" + entry.path().filename().string() + "'";
  return names;
}

// Downloads one file from the page and waits for `expected` to appear in the Downloads folder.
void download(const std::string& name, const std::string& text, const std::string& expected) {
  // The page call only starts the download. The wait polls until the file's whole content equals
  // the text, so a partly written file does not pass.
  std::string path = downloads + "/" + expected;
  page(download_script(name, text) + " return 'started'");
  bool saved = wait_for([&] { return file_text(path) == text; }, 20000);
  check(saved, name + " is saved as " + expected + " with its bytes; the folder holds" + listing(downloads));
}

// plan.zip exists beforehand, so the two downloads must become "(1)" and "(2)" and leave it
// untouched. The "../" name must land inside the folder, checked by its absence from the parent
// and by escape.txt showing up in the listing.
void downloads_are_saved_under_free_names() {
  g_file_set_contents((downloads + "/plan.zip").c_str(), "older plan", -1, nullptr);
  download("plan.zip", "first", "plan (1).zip");
  download("plan.zip", "second", "plan (2).zip");
  check(file_text(downloads + "/plan.zip") == "older plan", "the existing file is untouched");
  page(download_script("../escape.txt", "outside") + " return 'started'");
  wait_for([&] { return listing(downloads).find("escape") != std::string::npos; }, 20000);
  check(!g_file_test((downloads + "/../escape.txt").c_str(), G_FILE_TEST_EXISTS) &&
            listing(downloads).find("escape.txt") != std::string::npos,
        "a name leading out of the folder is saved inside it:" + listing(downloads));
}

// The marker survives only while the page stays loaded, so after each navigation it must still
// read "still here".
void foreign_pages_are_kept_out() {
  page("window.__marker = 'still here'; return 'set'");
  for (const char* url : {"file:///etc/passwd", "data:text/html,<p>elsewhere</p>", "https://example.org/"}) {
    page(std::string("location.href = '") + url + "'; return 'asked'");
    settle(500);
    check(page("return String(window.__marker)") == "still here", std::string("the window stays off ") + url);
  }
}

// Installs a leave-check hook that records each request number and answers it through the message
// channel with the given unsaved flag; a rejected post is swallowed.
std::string answering(bool unsaved) {
  return std::string("window.__checks = []; window.__veltraneLeaveCheck = n => { window.__checks.push(n); ") + post +
         "({command: 'leave_answer', request: n, unsaved: " + (unsaved ? "true" : "false") +
         "}).catch(() => {}) }; return 'set'";
}

// Two quick quits, and a third while the dialog is open, must raise one dialog and ask the page
// once. Cancel means Stay. After that, an answer to the finished request 1 must neither close the
// window nor raise a dialog.
void unsaved_plan_asks_once() {
  page(answering(true));
  activate("quit");
  activate("quit");
  check(wait_for([] { return !leave_dialogs().empty(); }, 10000), "Quit with an unsaved plan asks the user");
  activate("quit");
  settle(500);
  check(leave_dialogs().size() == 1, "three quit requests raise one dialog");
  check(page("return String(window.__checks.length)") == "1", "the page was asked once");
  screenshot_is_not_blank("leave-dialog.png");
  auto dialogs = leave_dialogs();
  if (!dialogs.empty()) gtk_dialog_response(GTK_DIALOG(dialogs.front()), GTK_RESPONSE_CANCEL);
  settle(200);
  check(leave_dialogs().empty() && main_window() != nullptr, "Stay keeps the window and closes the dialog");
  page(std::string(post) + "({command: 'leave_answer', request: 1, unsaved: false}); return 'sent'");
  settle(300);
  check(main_window() != nullptr && leave_dialogs().empty(), "a stale answer changes nothing");
}

void silent_page_asked_after_the_wait() {
  // Without the hook the check goes unanswered, so the dialog appears only after
  // answer_timeout_ms; the seven extra seconds cover polling and slow starts.
  page("window.__veltraneLeaveCheck = undefined; window.__marker = 'before'; return 'cleared'");
  activate("local");
  check(wait_for([] { return !leave_dialogs().empty(); }, answer_timeout_ms + 7000),
        "a page that never answers is asked about after the wait");
  auto dialogs = leave_dialogs();
  if (!dialogs.empty()) gtk_dialog_response(GTK_DIALOG(dialogs.front()), GTK_RESPONSE_ACCEPT);
  // Accepting leaves for the start page, and the reload clears the marker to undefined.
  check(wait_for([] { return page("return String(window.__marker)") == "undefined"; }, 20000),
        "Leave goes to the start page");
}

// A second copy started with a sign-in link must exit successfully after handing its arguments to
// this running host, and must open no second application window. The child is not reaped
// automatically, so the watch callback can read its wait status.
void second_start_hands_over() {
  gchar* argv[] = {const_cast<gchar*>(executable.c_str()), const_cast<gchar*>("veltrane://auth?ott=x"), nullptr};
  GPid child = 0;
  gint status = -1;
  bool ended = false;
  bool ran = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &child, nullptr);
  // The unary plus turns the captureless lambda into a plain function pointer, as
  // g_child_watch_add needs.
  auto on_exit = +[](GPid pid, gint wait_status, gpointer data) {
    auto* result = static_cast<std::pair<gint*, bool*>*>(data);
    *result->first = wait_status;
    *result->second = true;
    g_spawn_close_pid(pid);
  };
  std::pair<gint*, bool*> result{&status, &ended};
  if (ran) g_child_watch_add(child, on_exit, &result);
  check(ran && wait_for([&] { return ended; }, 30000) && g_spawn_check_wait_status(status, nullptr),
        "a second start hands its arguments over and ends");
  GList* windows = gtk_window_list_toplevels();
  int main_windows = 0;
  for (GList* w = windows; w; w = w->next) main_windows += GTK_IS_APPLICATION_WINDOW(w->data);
  g_list_free(windows);
  check(main_windows == 1, "the second start opened no window");
}

// With nothing unsaved, Quit runs at once. The flag is set before control returns to the main
// loop, which then ends run_host.
void quit_without_unsaved_plan() {
  page(answering(false));
  activate("quit");
  scenario_finished = true;
}

// Runs once, shortly after the host's main loop starts, and drives every step in order from inside
// this callback. Later steps depend on what earlier ones leave behind, such as the loaded page and
// the installed hook.
gboolean scenario(gpointer) {
  page_runs_threaded_engine();
  screenshot_is_not_blank("window.png");
  commands_answer();
  downloads_are_saved_under_free_names();
  foreign_pages_are_kept_out();
  unsaved_plan_asks_once();
  silent_page_asked_after_the_wait();
  second_start_hands_over();
  quit_without_unsaved_plan();
  return G_SOURCE_REMOVE;
}

// The threaded engine module is embedded only when the full application was built in.
bool application_embedded() {
  return find_asset(embedded_assets(), "/engine-mt.wasm") != nullptr;
}

// A private model folder holding a small stand-in file for the model command.
void install_test_model(const std::string& folder) {
  // The resources variable is pointed at the folder so the model command finds test.onnx.
  std::string model = folder + "/model";
  g_mkdir_with_parents(model.c_str(), 0700);
  g_file_set_contents((model + "/test.onnx").c_str(), "onnx test bytes", -1, nullptr);
  g_setenv("VELTRANE_RESOURCES", folder.c_str(), TRUE);
}

}  // namespace

// Exit code 77 is the usual "skipped" result for Automake and Meson test harnesses.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_e2e <veltrane executable> <screenshot folder>\n");
    return 2;
  }
  if (!application_embedded()) {
    std::printf("skipped: the planning application was not built (app/dist), so only the page saying so is embedded\n");
    return 77;
  }
  executable = argv[1];
  shots = argv[2];
  g_mkdir_with_parents(shots.c_str(), 0700);
  gchar* home = g_dir_make_tmp("veltrane-e2e-XXXXXX", nullptr);
  // Each XDG variable points to a subfolder, named after the variable, inside a fresh temporary
  // home, so the host's config, cache and data stay out of the user's own.
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    g_setenv(variable, (std::string(home) + "/" + variable).c_str(), TRUE);
  }
  install_test_model(home);
  // The Downloads folder, as the user's folder settings name it.
  downloads = std::string(home) + "/Downloads";
  g_mkdir_with_parents(downloads.c_str(), 0700);
  // user-dirs.dirs under the config home tells the host that this Downloads folder is the download
  // folder.
  std::string user_dirs = std::string(home) + "/XDG_CONFIG_HOME";
  g_mkdir_with_parents(user_dirs.c_str(), 0700);
  g_file_set_contents((user_dirs + "/user-dirs.dirs").c_str(), ("XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n").c_str(), -1,
                      nullptr);
  // The scenario fires 100 ms after the host's loop starts. run_host runs in this process with
  // only the program name as argument and returns when the scenario's final Quit ends it.
  g_timeout_add(100, scenario, nullptr);
  char* host_argv[] = {argv[0], nullptr};
  int status = run_host(1, host_argv);
  check(status == 0, "the host exits with code 0");
  check(scenario_finished, "the whole scenario ran");
  // Cleanup errors are ignored so they cannot change the result.
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  g_free(home);
  std::printf("%zu failure(s)\n", failures.size());
  return failures.empty() ? 0 : 1;
}
