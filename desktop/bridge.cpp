// The page's commands. The page finds the object `window.__veltraneDesktop` (only in the
// desktop host) and calls
//   await window.__veltraneDesktop.invoke("leave", {target: "local"})
// which resolves with the command's result (null, or for "model" the model file's bytes as an
// ArrayBuffer) or rejects with an Error carrying the host's text. Only the embedded pages and
// the regions' "/guide/" pages may call commands, and only those the navigation policy grants.
#include <jsc/jsc.h>

#include <cmath>
#include <string>

#include "host.h"
#include "identity.h"
#include "model_file.h"
#include "sign_in.h"
#include "system.h"

namespace vt::desktop {

namespace {

std::string text_property(JSCValue* message, const char* name) {
  JSCValue* value = jsc_value_object_get_property(message, name);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars;
    g_free(chars);
  }
  g_object_unref(value);
  return text;
}

void reply_nothing(JSCValue* message, WebKitScriptMessageReply* reply) {
  JSCValue* nothing = jsc_value_new_undefined(jsc_value_get_context(message));
  webkit_script_message_reply_return_value(reply, nothing);
  g_object_unref(nothing);
}

void run_leave(Host& host, JSCValue* message, WebKitScriptMessageReply* reply) {
  std::string target = text_property(message, "target");
  auto action = leave_target(target);
  if (!action) {
    webkit_script_message_reply_return_error_message(reply, ("no such place: " + target).c_str());
    return;
  }
  reply_nothing(message, reply);
  start_leave(host, *action);
}

void run_leave_answer(Host& host, JSCValue* message, WebKitScriptMessageReply* reply) {
  JSCValue* request = jsc_value_object_get_property(message, "request");
  JSCValue* unsaved = jsc_value_object_get_property(message, "unsaved");
  double number = jsc_value_is_number(request) ? jsc_value_to_double(request) : -1;
  bool is_unsaved = jsc_value_to_boolean(unsaved);
  g_object_unref(request);
  g_object_unref(unsaved);
  reply_nothing(message, reply);
  if (number >= 0 && number <= 4294967295.0 && std::floor(number) == number) {
    deliver_leave_answer(host, static_cast<std::uint32_t>(number), is_unsaved);
  }
}

// The model's bytes travel through the embedded scheme: the command answers a one-time
// address of the file, which the page's bridge object fetches.
void run_model(Host& host, JSCValue* message, WebKitScriptMessageReply* reply) {
  ModelFile model = find_model(model_folder(resource_folder()));
  if (!model.error.empty()) {
    webkit_script_message_reply_return_error_message(reply, model.error.c_str());
    return;
  }
  std::string ticket = new_verifier();
  host.model_tickets[ticket] = model.path;
  std::string address = std::string(identity::embedded_origin) + model_ticket_path + ticket;
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), address.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  Host& host = *static_cast<Host*>(data);
  std::string name = jsc_value_is_object(message) ? text_property(message, "command") : std::string();
  auto command = command_named(name);
  if (!command) {
    webkit_script_message_reply_return_error_message(reply, ("no such command: " + name).c_str());
    return TRUE;
  }
  const char* page = host.view ? webkit_web_view_get_uri(host.view) : nullptr;
  if (!page || !(host.policy.commands(page) & *command)) {
    webkit_script_message_reply_return_error_message(reply, (name + " isn't allowed on this page").c_str());
    return TRUE;
  }
  switch (*command) {
    case command_leave: run_leave(host, message, reply); break;
    case command_leave_answer: run_leave_answer(host, message, reply); break;
    case command_sign_in: reply_nothing(message, reply); start_sign_in(host); break;
    case command_model: run_model(host, message, reply); break;
  }
  return TRUE;
}

}  // namespace

// The bridge object the page calls; "model" fetches the one-time address the command answers.
const char* bridge_script = R"js((() => {
  const handler = window.webkit.messageHandlers.veltrane;
  const failure = (error) => new Error(typeof error === "string" ? error : error?.message ?? String(error));
  async function invoke(command, args = {}) {
    let result;
    try {
      result = await handler.postMessage({ ...args, command });
    } catch (error) {
      throw failure(error);
    }
    if (command !== "model") return result ?? null;
    const response = await fetch(result);
    if (!response.ok) throw failure(await response.text());
    return await response.arrayBuffer();
  }
  Object.defineProperty(window, "__veltraneDesktop", { value: Object.freeze({ invoke }) });
})();)js";

void install_bridge(Host& host, WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "veltrane", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::veltrane", G_CALLBACK(on_message), &host);
}

}  // namespace vt::desktop
