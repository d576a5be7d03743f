/*
 * Handles the url_launcher channel. handleCall accepts only the method "launch" with a JSON-object
 * argument. launch checks the url string, parses it with GUri, and allows only http/https with a
 * host, or mailto. It then hands the original string to GIO's default handler asynchronously. The
 * call is referenced for that launch, and launchDone answers and releases it, so the reply comes
 * on the main loop after the handler has returned.
 */
#include "url_launcher/url_launcher_plugin.h"

#include <gio/gio.h>

#include <string>

#include "common/method_args.h"

namespace {

using pennalo::plugins::argumentsObject;
using pennalo::plugins::respondBadArgs;
using pennalo::plugins::stringField;

// A URL never holds spaces or control characters (they would be
// percent-encoded); GLib's parser lets them through, so they are refused here
// before anything is handed to another program.
bool hasForbiddenCharacters(const std::string& url) {
  for (char c : url) {
    // Reading each byte as unsigned keeps UTF-8 bytes (0x80 and above) from counting as negative,
    // so non-ASCII text passes while bytes up to 0x20 and 0x7F are refused.
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
  }
  return false;
}

void launchDone(GObject*, GAsyncResult* result, gpointer user_data) {
  auto* call = static_cast<PennaloMethodCall*>(user_data);
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error))
    pennalo_method_call_respond_success(call, "true");
  else
    pennalo_method_call_respond_error(call, "launch_failed", error->message);
  pennalo_method_call_unref(call);
}

void launch(PennaloMethodCall* call, const nlohmann::json& args) {
  auto url = stringField(args, "url");
  if (!url) {
    respondBadArgs(call, "launch needs the string url.");
    return;
  }
  g_autoptr(GError) error = nullptr;
  // The character check runs first, so a refused URL never reaches g_uri_parse; both paths end in
  // the same invalid_url reply.
  g_autoptr(GUri) uri =
      hasForbiddenCharacters(*url) ? nullptr : g_uri_parse(url->c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    pennalo_method_call_respond_error(call, "invalid_url", "The address is not a valid URL.");
    return;
  }
  // GUri lowercases the scheme.
  std::string scheme = g_uri_get_scheme(uri);
  const gchar* host = g_uri_get_host(uri);
  bool web = scheme == "http" || scheme == "https";
  if (!web && scheme != "mailto") {
    std::string message = "URLs with the scheme \"" + scheme + "\" are not opened.";
    pennalo_method_call_respond_error(call, "unsupported_scheme", message.c_str());
    return;
  }
  // mailto needs no host; a web URL such as "https:foo" parses but has no host, so only web
  // schemes are held to a non-empty one.
  if (web && (host == nullptr || *host == '\0')) {
    pennalo_method_call_respond_error(call, "invalid_url", "The web address has no host.");
    return;
  }
  // The raw string, not a re-serialised GUri, goes to GIO; the extra reference keeps the call
  // alive until launchDone releases it.
  g_app_info_launch_default_for_uri_async(url->c_str(), nullptr, nullptr, launchDone,
                                          pennalo_method_call_ref(call));
}

void handleCall(PennaloMethodCall* call, gpointer) {
  if (g_strcmp0(pennalo_method_call_get_method(call), "launch") != 0) {
    pennalo::plugins::respondUnknownMethod(call);
    return;
  }
  auto args = argumentsObject(call);
  if (!args) {
    respondBadArgs(call, "The arguments must be a JSON object.");
    return;
  }
  launch(call, *args);
}

}  // namespace

void url_launcher_plugin_register_with_messenger(PennaloMessenger* messenger) {
  pennalo_messenger_set_method_handler(messenger, URL_LAUNCHER_PLUGIN_CHANNEL, handleCall, nullptr,
                                       nullptr);
}

void url_launcher_plugin_register_with_registrar(PennaloPluginRegistrar* registrar) {
  url_launcher_plugin_register_with_messenger(pennalo_plugin_registrar_get_messenger(registrar));
}
