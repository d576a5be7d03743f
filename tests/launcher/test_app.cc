// A stand-in app library for the launcher tests. Its entry shows a root
// widget, waits until the window is on screen, writes what it observes (the
// entry-point arguments, the window, the focus, the plug-in channels, where
// its preload ran, the theme variant) as JSON to
// $PENNALO_LAUNCHER_TEST_REPORT, and quits the application.
#include <gtk/gtk.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <nlohmann/json.hpp>

#include "pennalo_engine/pennalo_engine.h"

namespace {

// One Probe per entry call, shared by poll, observeWindow and the channel replies. pendingReplies
// counts the channel calls still unanswered, and polls counts the waits for the window.
struct Probe {
  PennaloView* view = nullptr;
  GtkWidget* root = nullptr;
  nlohmann::json report = nlohmann::json::object();
  int pendingReplies = 0;
  int polls = 0;
};

// Written by pennalo_app_preload on the engine's loading thread, read by the
// entry on the main thread (the engine orders the two).
GThread* preloadThread = nullptr;

// Writes the report indented by one space, if a path is set, then quits the default application,
// which lets the launcher process end.
void finish(Probe* probe) {
  const char* path = std::getenv("PENNALO_LAUNCHER_TEST_REPORT");
  if (path != nullptr) std::ofstream(path) << probe->report.dump(1);
  g_application_quit(g_application_get_default());
}

// Allocated per channel call and passed as the reply's user data; onReply takes ownership of it
// and frees it.
struct ChannelProbe {
  Probe* probe;
  std::string key;
};

// The unique_ptr frees each ChannelProbe when its reply returns. A success stores the parsed
// result, where malformed JSON gives a discarded value instead of throwing. A failure stores only
// the error code. The reply that brings pendingReplies to zero writes the report and quits.
void onReply(gboolean success, const gchar* result_json, const gchar* error_code,
             const gchar* error_message, gpointer data) {
  std::unique_ptr<ChannelProbe> channel(static_cast<ChannelProbe*>(data));
  (void)error_message;
  nlohmann::json& entry = channel->probe->report["channels"][channel->key];
  entry["success"] = static_cast<bool>(success);
  if (success)
    entry["result"] = nlohmann::json::parse(result_json, nullptr, false);
  else
    entry["code"] = error_code;
  if (--channel->probe->pendingReplies == 0) finish(channel->probe);
}

// The counter is raised before the call, so it already covers this request when its reply comes.
void callChannel(Probe* probe, const char* key, const char* channel, const char* method,
                 const char* args) {
  ++probe->pendingReplies;
  pennalo_messenger_invoke_method(pennalo_view_get_messenger(probe->view), channel, method, args,
                                  onReply, new ChannelProbe{probe, key});
}

void observeWindow(Probe* probe) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(probe->view));
  GtkWindow* window = GTK_WINDOW(toplevel);
  nlohmann::json& r = probe->report;

  PennaloProject* project = pennalo_view_get_project(probe->view);
  r["app_library"] = pennalo_project_get_app_library_path(project);
  r["assets"] = pennalo_project_get_assets_path(project);
  // A missing list is recorded as JSON null, which is distinct from an empty array.
  gchar** arguments = pennalo_project_get_entrypoint_arguments(project);
  if (arguments == nullptr) {
    r["arguments"] = nullptr;
  } else {
    r["arguments"] = nlohmann::json::array();
    for (gchar** a = arguments; *a != nullptr; ++a) r["arguments"].push_back(*a);
  }

  gboolean is_x11 = FALSE;
  const gchar* wm_name = nullptr;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    is_x11 = TRUE;
    wm_name = gdk_x11_screen_get_window_manager_name(screen);
  }
#endif
  r["is_x11"] = static_cast<bool>(is_x11);
  r["wm_name"] = wm_name != nullptr ? nlohmann::json(wm_name) : nlohmann::json(nullptr);
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  // The title is taken from the header bar when there is one, and otherwise from the window, with
  // an empty string when the window has none.
  r["has_header_bar"] = titlebar != nullptr && GTK_IS_HEADER_BAR(titlebar);
  if (titlebar != nullptr && GTK_IS_HEADER_BAR(titlebar)) {
    r["title"] = gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar));
    r["close_button"] =
        static_cast<bool>(gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(titlebar)));
  } else {
    const gchar* title = gtk_window_get_title(window);
    r["title"] = title != nullptr ? title : "";
  }
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  r["width"] = width;
  r["height"] = height;
  // These show that the view alone fills the window, holds the focus, and has the root widget
  // inside it and shown.
  r["view_is_focus_widget"] = gtk_window_get_focus(window) == GTK_WIDGET(probe->view);
  r["view_is_only_child"] = gtk_bin_get_child(GTK_BIN(window)) == GTK_WIDGET(probe->view);
  r["root_in_view"] = gtk_widget_get_parent(probe->root) == GTK_WIDGET(probe->view);
  r["root_mapped"] = static_cast<bool>(gtk_widget_get_mapped(probe->root));
  r["root_height"] = gtk_widget_get_allocated_height(probe->root);

  // The three plug-ins are registered with this view: each channel answers
  // for itself (an unregistered one would answer "no_handler").
  callChannel(probe, "url_launcher", "pennalo/url_launcher", "launch",
              R"({"url": "ftp://127.0.0.1/datei"})");
  callChannel(probe, "file_saver", "pennalo/file_saver", "saveFile", "{}");
  callChannel(probe, "crash_reporting", "pennalo/crash_reporting", "outbox", "{}");
}

// Runs every 50 ms. It waits until the window and the root are mapped and the root has more than 1
// pixel of height. After 100 polls, about 5 s, it observes anyway, so a report is still written
// and the launcher test can say what is wrong.
gboolean poll(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(probe->view));
  bool shown = gtk_widget_get_mapped(toplevel) && gtk_widget_get_mapped(probe->root) &&
               gtk_widget_get_allocated_height(probe->root) > 1;
  if (!shown && ++probe->polls < 100) return G_SOURCE_CONTINUE;
  observeWindow(probe);
  return G_SOURCE_REMOVE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void pennalo_app_preload(const gchar*) {
  preloadThread = g_thread_self();
}

// The preload facts and the theme setting are recorded at once, before the window is shown. Then a
// label becomes the root widget and polling starts.
extern "C" G_MODULE_EXPORT void pennalo_app_entry(PennaloView* view) {
  auto* probe = new Probe;  // lives until the process ends
  probe->view = view;
  probe->report["preload_ran"] = preloadThread != nullptr;
  probe->report["preload_on_entry_thread"] = preloadThread == g_thread_self();
  gboolean preferDark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &preferDark,
               nullptr);
  probe->report["prefer_dark_theme"] = static_cast<bool>(preferDark);
  probe->root = gtk_label_new("Testwurzel");
  pennalo_view_set_root_widget(view, probe->root);
  g_timeout_add(50, poll, probe);
}
