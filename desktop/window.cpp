// The main window: its webview, the embedded files' scheme and the navigation policy.
#include <cstring>

#include "assets.h"
#include "host.h"
#include "identity.h"
#include "system.h"

namespace vt::desktop {

namespace {

// Starts from the shared `response_headers()` and then replaces Content-Type with the full type
// given, charset included, so a duplicate entry from the shared list cannot survive. The header
// set is returned new, and the caller passes it on.
SoupMessageHeaders* headers_for(std::string_view type) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response_headers()) soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_message_headers_replace(headers, "Content-Type", std::string(type).c_str());
  return headers;
}

// Finishes a request with a stream of `size` bytes (the answer takes its own reference).
void answer(WebKitURISchemeRequest* request, int status, std::string_view type, GInputStream* stream, gint64 size) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  // Only the bare media type goes to the response's content type. For example, "text/plain;
  // charset=utf-8" becomes "text/plain". When there is no ';', `find` gives npos and `substr`
  // keeps the whole string, and the full type still reaches the headers.
  std::string mime(type.substr(0, type.find(';')));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_http_headers(response, headers_for(type));
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Released once finished; from here the request holds the response.
  g_object_unref(response);
}

void answer_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  // The text is copied with `g_strdup` so the stream's bytes outlive the caller's string; `g_free`
  // releases the copy when the stream is finalised.
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(text.c_str()), static_cast<gssize>(text.size()), g_free);
  answer(request, status, "text/plain; charset=utf-8", stream, static_cast<gint64>(text.size()));
  // Dropped after `answer` because the response took its own reference.
  g_object_unref(stream);
}

// Streams the model file named by a one-time ticket from the `model` command.
void answer_model(Host& host, WebKitURISchemeRequest* request, std::string_view ticket) {
  auto found = host.model_tickets.find(std::string(ticket));
  if (found == host.model_tickets.end()) {
    answer_text(request, 404, "Not found.");
    return;
  }
  // The path is copied before `erase`, because erasing invalidates `found`. Each ticket serves one
  // request, even when opening fails, so a second request with the same ticket gets a 404.
  std::string path = found->second;
  host.model_tickets.erase(found);
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  // The size is queried first so the response can declare its length. If the query fails, no read
  // is tried, and `error` then holds the query's failure.
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, &error);
  GFileInputStream* stream = info ? g_file_read(file, nullptr, &error) : nullptr;
  if (!stream) {
    // `error` is set by whichever of the query or the read returned null.
    answer_text(request, 500, path + ": " + error->message);
    g_error_free(error);
  } else {
    answer(request, 200, "application/octet-stream", G_INPUT_STREAM(stream), g_file_info_get_size(info));
    g_object_unref(stream);
  }
  // `info` is null when the size query failed.
  if (info) g_object_unref(info);
  g_object_unref(file);
}

// Serves the embedded files; an unknown path is a 404 with a short text.
void on_embedded_request(WebKitURISchemeRequest* request, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  auto url = parse_url(webkit_uri_scheme_request_get_uri(request));
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  const Asset* asset = nullptr;
  // A URL that doesn't parse, or one from another origin, falls through to a 404 even when its
  // path names an embedded file.
  if (url && url->origin() == identity::embedded_origin) {
    // `rfind(prefix, 0) == 0` tests for a prefix; the rest of the path after it is the ticket.
    if (path.rfind(model_ticket_path, 0) == 0) {
      answer_model(host, request, path.substr(std::strlen(model_ticket_path)));
      return;
    }
    asset = find_asset(embedded_assets(), path);
  }
  if (!asset) {
    answer_text(request, 404, "Not found.");
    return;
  }
  // There is no free function here, so the asset's bytes are not copied and must outlive the
  // stream.
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
  answer(request, 200, content_type(asset->path), stream, static_cast<gint64>(asset->bytes.size()));
  g_object_unref(stream);
}

WebKitWebContext* embedded_context(Host& host) {
  WebKitWebContext* context = webkit_web_context_new();
  // The host is passed as plain user data with no destroy function, so it must outlive the
  // context.
  webkit_web_context_register_uri_scheme(context, identity::embedded_scheme, on_embedded_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, identity::embedded_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, identity::embedded_scheme);
  return context;
}

WebKitSettings* page_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_webgl(settings, TRUE);
  // Only the variable's presence counts, so any value, even an empty one, turns on the developer
  // tools and console echo.
  bool debugging = g_getenv("VELTRANE_DEVTOOLS") != nullptr;
  webkit_settings_set_enable_developer_extras(settings, debugging);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, debugging);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  // If no feature has this identifier, the loop enables nothing.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), "AllowWebGLInWorkers") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
  return settings;
}

// Navigations: allowed pages load, other web links open in the browser, the rest is refused.
// A frame inside the page is told apart by its name; the main frame has none.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  // Returning FALSE for response decisions leaves them to WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const char* frame = webkit_navigation_action_get_frame_name(action);
  // A null or empty frame name counts as the main frame.
  bool top_level = !frame || !*frame;
  NavigationPolicy::Decision verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                                           ? host.policy.new_window(uri)
                                           : host.policy.navigation(uri, top_level);
  if (verdict == NavigationPolicy::Decision::Allow) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Every verdict other than Allow is ignored, and OpenInBrowser also passes the URI to the
  // browser.
  if (verdict == NavigationPolicy::Decision::OpenInBrowser) open_in_browser(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  return nullptr;  // new windows are never opened; decide-policy sent web links to the browser
}

gboolean on_delete(GtkWidget* window, GdkEvent* event, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  // Once quitting has begun, returning FALSE lets the close go through. Before that, the first
  // close starts the leave flow, and TRUE keeps the window open.
  if (host.quitting) return FALSE;
  start_leave(host, {LeaveAction::Kind::Quit, {}, {}});
  return TRUE;
}

void on_destroy(GtkWidget* window, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  // Both pointers are cleared so later code can tell that the window and view are gone.
  host.window = nullptr;
  host.view = nullptr;
}

void on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* uri, GError* error, gpointer data) {
  // Failures are only logged; the page is left as it is.
  g_warning("Couldn't load %s: %s", uri, error->message);
}

}  // namespace

void create_main_window(Host& host) {
  WebKitWebContext* context = embedded_context(host);
  install_download_handler(host, context);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_bridge(host, content);
  WebKitSettings* settings = page_settings();
  host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                           "settings", settings, nullptr));
  // The view holds its own references to settings, content manager and context, so the local ones
  // are released.
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  g_signal_connect(host.view, "create", G_CALLBACK(on_create), &host);
  g_signal_connect(host.view, "load-failed", G_CALLBACK(on_load_failed), &host);

  GtkWidget* window = gtk_application_window_new(host.application);
  host.window = GTK_WINDOW(window);
  gtk_window_set_title(host.window, identity::product);
  // The window opens at 1280 by 840 and cannot be shrunk below 960 by 640.
  gtk_window_set_default_size(host.window, 1280, 840);
  gtk_widget_set_size_request(window, 960, 640);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host.view));
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &host);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &host);
  // The start page load is requested before the window is shown.
  webkit_web_view_load_uri(host.view, start_page().c_str());
  gtk_widget_show_all(window);
}

}  // namespace vt::desktop
