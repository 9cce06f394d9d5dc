// The desktop host: one GTK application with one window whose webview shows the planning
// application, the native menu, the page's commands, the leave check, downloads and sign-in.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>

#include "downloads.h"
#include "leave_flow.h"
#include "navigation.h"

namespace vt::desktop {

struct Host {
  GtkApplication* application = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  NavigationPolicy policy;
  LeaveFlow leave;
  DownloadTracker downloads;
  std::optional<std::string> pending_verifier;  // the sign-in hand-off in progress
  std::map<std::string, std::string> model_tickets;  // one-time model download name -> model file
  GtkWidget* leave_dialog = nullptr;            // the open "Leave anyway?" question
  bool quitting = false;                        // the quit action runs: closing is no longer a leave

  Host();
};

// Runs the window application; answers the process's exit code.
int run_host(int argc, char** argv);

// The embedded origin's start page.
std::string start_page();
// Where the page fetches the model file once after the `model` command: "/__model/{ticket}".
inline constexpr const char* model_ticket_path = "/__model/";

// Main-thread operations shared by the window, the menu and the page's commands.
void bring_forward(Host& host);
void navigate(Host& host, const std::string& url);
void start_leave(Host& host, LeaveAction action);
void deliver_leave_answer(Host& host, std::uint32_t request, bool unsaved);
// Starts a sign-in hand-off: a new verifier, and the sign-in page in the system's browser.
void start_sign_in(Host& host);
// A link handed to the program (a second start's argument): a sign-in link starts the leave
// flow towards its page; anything else only brings the window forward.
void handle_link(Host& host, const std::string& link);

// Window, menu, bridge and downloads (window.cpp, menu.cpp, bridge.cpp, download_glue.cpp).
void create_main_window(Host& host);
void install_menu(Host& host);
void install_bridge(Host& host, WebKitUserContentManager* content);
void install_download_handler(Host& host, WebKitWebContext* context);

}  // namespace vt::desktop
