// The application: single instance, links handed over by later starts, the leave flow and
// the actions it leads to.
#include "host.h"

#include <glib-unix.h>

#include "identity.h"
#include "sign_in.h"
#include "system.h"

namespace vt::desktop {

namespace {

// The regions the navigation policy knows; the region file and sign-in links are matched against
// these.
std::vector<Region> build_regions() {
  if (identity::staging) return {{"stage", identity::region_stage}};
  return {{"eu", identity::region_eu}, {"us", identity::region_us}};
}

// No region file, or one naming no known region, gives nullopt, which sends GoPatients to sign-in
// and SignOutFromMenu to the local page.
std::optional<Region> known_region(const Host& host) {
  auto text = read_region_file();
  return text ? region_named(*text, host.policy.regions()) : std::nullopt;
}

void go_local(Host& host) {
  navigate(host, start_page());
}

// quitting is set before the window is destroyed so that its destruction is not taken as another
// leave.
void quit(Host& host) {
  host.quitting = true;
  if (host.window) gtk_widget_destroy(GTK_WIDGET(host.window));
  g_application_quit(G_APPLICATION(host.application));
}

// Runs only after the flow has ended, so an action may itself start a new flow.
void run_action(Host& host, const LeaveAction& action) {
  switch (action.kind) {
    case LeaveAction::Kind::GoLocal:
      go_local(host);
      break;
    case LeaveAction::Kind::GoPatients:
      if (auto region = known_region(host)) {
        navigate(host, region->endpoint + "/guide/?patients");
      } else {
        start_sign_in(host);
      }
      break;
    // With a known region the sign-out goes through the region's guide page; without one only the
    // local region file is removed.
    case LeaveAction::Kind::SignOutFromMenu:
      if (auto region = known_region(host)) {
        navigate(host, region->endpoint + "/guide/?patients&signout=1");
      } else {
        delete_region_file();
        go_local(host);
      }
      break;
    case LeaveAction::Kind::SignedOut:
      delete_region_file();
      go_local(host);
      break;
    case LeaveAction::Kind::Quit:
      quit(host);
      break;
    // The region is recorded before navigating, so a later GoPatients finds it.
    case LeaveAction::Kind::SignInFromLink:
      write_region_file(action.region);
      navigate(host, action.url);
      break;
  }
}

// Declared ahead because confirm_leave leads back to follow through the dialog's response.
void confirm_leave(Host& host);

// Check is handled only in start_leave, and Ignore needs nothing.
void follow(Host& host, LeaveFlow::Step step) {
  if (step == LeaveFlow::Step::Run) run_action(host, host.leave.action());
  if (step == LeaveFlow::Step::Confirm) confirm_leave(host);
  if (step == LeaveFlow::Step::BringForward) bring_forward(host);
}

// leave_dialog is cleared before the dialog is destroyed so bring_forward never presents a
// destroyed widget. Any response but Accept, such as closing the dialog, counts as staying, and
// either answer ends the flow.
void on_confirm_response(GtkDialog* dialog, gint response, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  host.leave_dialog = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  follow(host, host.leave.confirmed(response == GTK_RESPONSE_ACCEPT));
}

// Without a window nobody can be asked, so the flow runs its action at once.
void confirm_leave(Host& host) {
  if (!host.window) {
    follow(host, host.leave.window_missing());
    return;
  }
  bring_forward(host);
  GtkWidget* dialog = gtk_message_dialog_new(host.window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", leave_question);
  gtk_window_set_title(GTK_WINDOW(dialog), identity::product);
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Stay", GTK_RESPONSE_CANCEL, "Leave", GTK_RESPONSE_ACCEPT, nullptr);
  // Enter chooses Leave.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  g_signal_connect(dialog, "response", G_CALLBACK(on_confirm_response), &host);
  host.leave_dialog = dialog;
  gtk_widget_show_all(dialog);
}

// Carries the check's number, so a timer from an earlier check is ignored by timed_out.
struct Timeout {
  Host* host;
  std::uint32_t request;
};

// Each timer fires once: the source is removed and its Timeout freed.
gboolean on_answer_timeout(gpointer data) {
  Timeout* timeout = static_cast<Timeout*>(data);
  follow(*timeout->host, timeout->host->leave.timed_out(timeout->request));
  delete timeout;
  return G_SOURCE_REMOVE;
}

// The system asks the program to end (SIGTERM, or Ctrl+C in a terminal): the leave check
// first, as for closing the window.
gboolean on_exit_request(gpointer data) {
  // Answering G_SOURCE_CONTINUE keeps the handler for later signals; a repeat while a flow runs
  // only brings the window forward.
  start_leave(*static_cast<Host*>(data), {LeaveAction::Kind::Quit, {}, {}});
  return G_SOURCE_CONTINUE;
}

// The first start builds the menu and window once; each later start only hands over its arguments,
// every one after the program name treated as a link.
int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  if (!host.window) {
    install_menu(host);
    create_main_window(host);
  }
  gint argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  for (gint i = 1; i < argc; ++i) handle_link(host, argv[i]);
  g_strfreev(argv);
  bring_forward(host);
  return 0;
}

}  // namespace

Host::Host() : policy(identity::embedded_origin, build_regions(), identity::sign_in_endpoint) {}

std::string start_page() {
  return std::string(identity::embedded_origin) + "/index.html";
}

void bring_forward(Host& host) {
  if (!host.window) return;
  gtk_window_deiconify(host.window);
  gtk_window_present(host.window);
  // An open question stays above the window it belongs to.
  if (host.leave_dialog) gtk_window_present(GTK_WINDOW(host.leave_dialog));
}

// Addresses that don't parse are logged and dropped; without a view nothing loads.
void navigate(Host& host, const std::string& url) {
  if (!parse_url(url)) {
    g_warning("Not a page address: %s", url.c_str());
    return;
  }
  if (host.view) webkit_web_view_load_uri(host.view, url.c_str());
}

// Example: the third check runs "window.__veltraneLeaveCheck?.(3)" and schedules timed_out(3)
// after 3000 ms. The optional call means a page without the checker raises nothing and stays
// silent, so only the timer moves the flow to Confirm.
void start_leave(Host& host, LeaveAction action) {
  LeaveFlow::Step step = host.leave.begin(std::move(action));
  if (step != LeaveFlow::Step::Check) {
    follow(host, step);
    return;
  }
  if (host.view) {
    std::string script = host.leave.check_script();
    webkit_web_view_evaluate_javascript(host.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  // The timer is set even without a view, so the flow still reaches Confirm.
  g_timeout_add(answer_timeout_ms, on_answer_timeout, new Timeout{&host, host.leave.request()});
}

void deliver_leave_answer(Host& host, std::uint32_t request, bool unsaved) {
  follow(host, host.leave.answer(request, unsaved));
}

// A new verifier replaces any pending one, so a link from an earlier sign-in no longer matches.
void start_sign_in(Host& host) {
  host.pending_verifier = new_verifier();
  open_in_browser(sign_in_page(identity::sign_in_endpoint, challenge_for(*host.pending_verifier)));
}

// Links are checked only while a sign-in is pending; the verifier is reset before the flow starts,
// so one link cannot start it twice.
void handle_link(Host& host, const std::string& link) {
  bring_forward(host);
  if (!host.pending_verifier) return;
  auto target = check_sign_in_link(link, identity::url_scheme, *host.pending_verifier, host.policy.regions());
  if (!target) return;
  host.pending_verifier.reset();
  start_leave(host, {LeaveAction::Kind::SignInFromLink, target->url, target->region});
}

int run_host(int argc, char** argv) {
  // The threaded engine needs shared memory, which the web process offers only when told
  // before it starts.
  g_setenv("JSC_useSharedArrayBuffer", "1", TRUE);
  Host host;
  host.application = gtk_application_new(identity::application_id, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_set_application_name(identity::product);
  g_signal_connect(host.application, "command-line", G_CALLBACK(on_command_line), &host);
  // Both signal sources are removed after the run ends.
  guint terminate = g_unix_signal_add(SIGTERM, on_exit_request, &host);
  guint interrupt = g_unix_signal_add(SIGINT, on_exit_request, &host);
  int status = g_application_run(G_APPLICATION(host.application), argc, argv);
  g_source_remove(terminate);
  g_source_remove(interrupt);
  g_object_unref(host.application);
  return status;
}

}  // namespace vt::desktop
