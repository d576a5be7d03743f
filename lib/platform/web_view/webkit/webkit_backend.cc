// The browser module (libpennalo_web_view.so): WebKitGTK 4.1 behind the
// WebEngineBackend and WebView interfaces of web_view.h. Loaded by
// platform::WebEngine the first time a browser is needed.
//
// One ephemeral context: cookies, caches and storage live in memory only,
// so the Moodle session never reaches the disk. TLS errors fail the load,
// except for a certificate that chains to the build's extra CA (the demo's
// loopback CA; none in production), which is allowed for its host and the
// page loaded again.
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/web_view/web_view.h"

namespace pennalo::platform {
namespace {

// The WebKitWebView data key that holds its View, so context-level download handlers can find the
// view; the View's destructor clears it.
constexpr const char* kViewKey = "pennalo-web-view";

// Whether a reply is a file to save rather than a page to show.
bool isAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  // Missing headers or a Content-Disposition other than "attachment" (compared case-insensitively)
  // give false.
  if (headers == nullptr) return false;
  char* disposition = nullptr;
  if (!soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) return false;
  const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

// Declared early because View holds a Backend reference and calls it from onTlsErrors.
class Backend;

// Owns one WebKitWebView in the backend's shared context. It keeps the Backend by reference, so
// each View must be destroyed before its Backend.
class View final : public WebView {
 public:
  View(Backend& backend, WebKitWebContext* context, WebViewCallbacks callbacks);
  ~View() override;

  GtkWidget* widget() override { return GTK_WIDGET(view_); }
  void loadUrl(const std::string& url) override { webkit_web_view_load_uri(view_, url.c_str()); }
  // No callback, so the script's result and any error are dropped.
  void runScript(const std::string& source) override {
    webkit_web_view_evaluate_javascript(view_, source.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  void evaluate(const std::string& source, std::function<void(std::string)> done) override;
  std::string url() const override {
    const char* uri = webkit_web_view_get_uri(view_);
    // Null before the first load, returned as "".
    return uri ? uri : "";
  }
  bool isLoading() const override { return webkit_web_view_is_loading(view_); }

  void reportDownload(const std::string& url, const std::string& suggested) {
    if (callbacks_.onDownloadStarted) callbacks_.onDownloadStarted(url, suggested);
  }

 private:
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onTlsErrors(WebKitWebView*, char* uri, GTlsCertificate* certificate,
                              GTlsCertificateFlags errors, gpointer self);
  bool allowed(const std::string& url) const {
    // With no decideNavigation callback every address passes.
    return !callbacks_.decideNavigation || callbacks_.decideNavigation(url);
  }

  Backend& backend_;
  WebKitWebView* view_;
  WebViewCallbacks callbacks_;
};

// Owns the ephemeral data manager, the context built on it and the optional extra CA. The cookie
// manager is borrowed from the data manager and never unreffed.
class Backend final : public WebEngineBackend {
 public:
  explicit Backend(const WebEngineBackendSettings& settings) {
    data_ = webkit_website_data_manager_new_ephemeral();
    // Bad certificates fail the load and raise load-failed-with-tls-errors, where onTlsErrors may
    // allow the extra CA.
    webkit_website_data_manager_set_tls_errors_policy(data_, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    context_ = webkit_web_context_new_with_website_data_manager(data_);
    cookies_ = webkit_website_data_manager_get_cookie_manager(data_);
    webkit_cookie_manager_set_accept_policy(cookies_, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    g_signal_connect(context_, "download-started", G_CALLBACK(&Backend::onDownloadStarted), this);
    // A PEM that does not parse leaves extraCa_ null, so no certificate is trusted beyond the
    // system's.
    if (!settings.extraCaCertificate.empty()) {
      std::string pem(settings.extraCaCertificate.begin(), settings.extraCaCertificate.end());
      extraCa_ =
          g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), nullptr);
    }
  }
  ~Backend() override {
    // Disconnected before the unref so a late download-started cannot reach a destroyed Backend.
    g_signal_handlers_disconnect_by_data(context_, this);
    g_clear_object(&extraCa_);
    g_object_unref(context_);
    g_object_unref(data_);
  }

  void deleteAllCookies(std::function<void()> done) override {
    // A timespan of 0 clears cookies of any age. done goes to the heap as user data; the callback
    // takes it into a unique_ptr, so it is freed after one call. It is reported whether clearing
    // succeeded or not.
    webkit_website_data_manager_clear(
        data_, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
          webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                   nullptr);
          (*done)();
        },
        new std::function<void()>(std::move(done)));
  }

  void setCookie(const std::string& name, const std::string& value, const std::string& url,
                 const std::string& path, std::function<void()> done) override {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    const char* host = uri ? g_uri_get_host(uri) : nullptr;
    // An address that does not parse or has no host sets nothing but still calls done, so the
    // caller's queue moves on.
    if (host == nullptr) {
      if (uri) g_uri_unref(uri);
      done();
      return;
    }
    // A domain without a leading dot: a host-only cookie; no expiry: a
    // session cookie.
    SoupCookie* cookie = soup_cookie_new(name.c_str(), value.c_str(), host, path.c_str(), -1);
    g_uri_unref(uri);
    webkit_cookie_manager_add_cookie(
        cookies_, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          (*done)();
        },
        new std::function<void()>(std::move(done)));
    soup_cookie_free(cookie);
  }

  void cookiesFor(const std::string& url, std::function<void(Cookies)> done) override {
    webkit_cookie_manager_get_cookies(
        cookies_, url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(Cookies)>> done(
              static_cast<std::function<void(Cookies)>*>(data));
          // A failed lookup yields a null list and so an empty Cookies.
          GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                 result, nullptr);
          Cookies out;
          for (GList* l = list; l != nullptr; l = l->next) {
            auto* c = static_cast<SoupCookie*>(l->data);
            out.emplace_back(soup_cookie_get_name(c), soup_cookie_get_value(c));
          }
          // Names and values are copied into strings before the list and its cookies are freed.
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          (*done)(std::move(out));
        },
        new std::function<void(Cookies)>(std::move(done)));
  }

  std::unique_ptr<WebView> createView(WebViewCallbacks callbacks) override {
    // Every view shares the one context, so cookies set here are seen by all views.
    return std::make_unique<View>(*this, context_, std::move(callbacks));
  }

  // Whether `certificate` chains to the extra CA and names the host of `uri`.
  bool trustedByExtraCa(GTlsCertificate* certificate, const char* uri) const {
    if (extraCa_ == nullptr || certificate == nullptr) return false;
    // 443 is used only when the address names no port.
    GSocketConnectable* identity = g_network_address_parse_uri(uri, 443, nullptr);
    if (identity == nullptr) return false;
    // extraCa_ is the only anchor here; 0 means the chain reaches it and the certificate names the
    // host.
    const GTlsCertificateFlags flags = g_tls_certificate_verify(certificate, identity, extraCa_);
    g_object_unref(identity);
    return flags == 0;
  }

  // Allows `certificate` for the host of `uri`; false when it was allowed
  // before (the page failed again, so loading again would loop).
  bool allowFor(GTlsCertificate* certificate, const char* uri) {
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return false;
    std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
    g_uri_unref(parsed);
    if (host.empty() || !allowedHosts_.insert(host).second) return false;
    webkit_web_context_allow_tls_certificate_for_host(context_, certificate, host.c_str());
    return true;
  }

 private:
  // Each download gets the handler; it needs no backend pointer.
  static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(&Backend::onDecideDestination),
                     nullptr);
  }

  // The browser's own download never writes a byte: its address and name go
  // to the view's owner, which fetches the file itself.
  static gboolean onDecideDestination(WebKitDownload* download, char* suggested, gpointer) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    std::string url = request ? webkit_uri_request_get_uri(request) : "";
    std::string name = suggested ? suggested : "";
    WebKitWebView* webView = webkit_download_get_web_view(download);
    // Cancelled before anything is written. Returning TRUE stops other handlers from choosing a
    // destination.
    webkit_download_cancel(download);
    if (webView == nullptr) return TRUE;
    // Null when the view is gone, since its destructor clears the key; then nothing is reported.
    if (auto* view = static_cast<View*>(g_object_get_data(G_OBJECT(webView), kViewKey)))
      view->reportDownload(url, name);
    return TRUE;
  }

  WebKitWebsiteDataManager* data_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitCookieManager* cookies_ = nullptr;
  GTlsCertificate* extraCa_ = nullptr;
  std::set<std::string> allowedHosts_;
};

View::View(Backend& backend, WebKitWebContext* context, WebViewCallbacks callbacks)
    : backend_(backend), callbacks_(std::move(callbacks)) {
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  // Takes the floating reference so the view survives removal from a parent; the destructor's
  // unref balances it.
  g_object_ref_sink(view_);
  g_object_set_data(G_OBJECT(view_), kViewKey, this);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_javascript(settings, TRUE);
  // Scripts cannot open windows unprompted.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  const GdkRGBA transparent{0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &transparent);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&View::onLoadChanged), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&View::onDecidePolicy), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(&View::onTlsErrors), this);
}

View::~View() {
  // Handlers and the key go first so stopping and destroying call nothing on a half-destroyed
  // View.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_set_data(G_OBJECT(view_), kViewKey, nullptr);
  webkit_web_view_stop_loading(view_);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
}

void View::evaluate(const std::string& source, std::function<void(std::string)> done) {
  webkit_web_view_evaluate_javascript(
      view_, source.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(std::string)>> done(
            static_cast<std::function<void(std::string)>*>(data));
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        std::string text;
        if (value != nullptr) {
          // A missing value or a script error gives "", and done is called exactly once.
          char* s = jsc_value_to_string(value);
          text = s ? s : "";
          g_free(s);
          g_object_unref(value);
        }
        (*done)(std::move(text));
      },
      new std::function<void(std::string)>(std::move(done)));
}

void View::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<View*>(self);
  // Other load events are ignored; FINISHED also follows a failed load.
  if (event == WEBKIT_LOAD_STARTED && view->callbacks_.onLoadStarted)
    view->callbacks_.onLoadStarted();
  if (event == WEBKIT_LOAD_FINISHED && view->callbacks_.onLoadStopped)
    view->callbacks_.onLoadStopped();
}

gboolean View::onDecidePolicy(WebKitWebView* webView, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type, gpointer self) {
  auto* view = static_cast<View*>(self);
  // Replies marked as attachments, or of types WebKit cannot show, become downloads, which
  // onDecideDestination cancels and reports.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* reply = webkit_response_policy_decision_get_response(response);
    if (isAttachment(reply) || !webkit_response_policy_decision_is_mime_type_supported(response))
      webkit_policy_decision_download(decision);
    else
      webkit_policy_decision_use(decision);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string url = request ? webkit_uri_request_get_uri(request) : "";
  // Every navigation and new-window request goes through decideNavigation first.
  if (!view->allowed(url)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second window: the page opens in this view.
    webkit_policy_decision_ignore(decision);
    // The request is loaded again in this same view.
    if (request) webkit_web_view_load_request(webView, request);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

gboolean View::onTlsErrors(WebKitWebView* webView, char* uri, GTlsCertificate* certificate,
                           GTlsCertificateFlags, gpointer self) {
  auto* view = static_cast<View*>(self);
  // FALSE leaves the load failed; TRUE after reloading marks the error handled.
  if (!view->backend_.trustedByExtraCa(certificate, uri)) return FALSE;
  if (!view->backend_.allowFor(certificate, uri)) return FALSE;
  webkit_web_view_load_uri(webView, uri);
  return TRUE;
}

}  // namespace
}  // namespace pennalo::platform

extern "C" G_MODULE_EXPORT pennalo::platform::WebEngineBackend* pennalo_web_view_create_backend(
    const pennalo::platform::WebEngineBackendSettings* settings) {
  // settings must not be null. The caller owns the result and deletes it through the virtual
  // destructor, as WebEngine's destructor does.
  return new pennalo::platform::Backend(*settings);
}
