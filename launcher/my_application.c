#include "my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "generated_plugin_registrant.h"
#include "launcher_config.h"
#include "pennalo_engine/pennalo_engine.h"

struct _MyApplication {
  GtkApplication parent_instance;
  char** entrypoint_arguments;
  /* Made at the start of the run, so the app library loads while GTK starts. */
  PennaloProject* project;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

gboolean my_application_wants_header_bar(gboolean is_x11_screen, const gchar* wm_name) {
  if (!is_x11_screen) return TRUE;
  return g_strcmp0(wm_name, "GNOME Shell") == 0;
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  /* Activated again (the desktop starting or raising the app over D-Bus):
   * the one window comes to the front. */
  GList* windows = gtk_application_get_windows(GTK_APPLICATION(application));
  if (windows != NULL) {
    gtk_window_present(GTK_WINDOW(windows->data));
    return;
  }
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  gboolean is_x11 = FALSE;
  const gchar* wm_name = NULL;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    is_x11 = TRUE;
    wm_name = gdk_x11_screen_get_window_manager_name(screen);
  }
#endif
  if (my_application_wants_header_bar(is_x11, wm_name)) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, "Pennalo");
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, "Pennalo");
  }

  gtk_window_set_default_size(window, 450, 720);
  gtk_widget_show(GTK_WIDGET(window));

  pennalo_project_set_entrypoint_arguments(self->project, self->entrypoint_arguments);

  PennaloView* view = pennalo_view_new(self->project);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  register_plugins(PENNALO_PLUGIN_REGISTRY(view));
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  /* The loading thread below holds the dynamic linker (and GModule's lock)
   * for as long as it opens the app library and its dependencies; whatever
   * GTK's start-up needs of either is done here first, so the window comes
   * up meanwhile instead of waiting:
   * - the session bus: connecting starts GLib's worker and D-Bus threads,
   *   and starting a thread waits for the linker (g_application_register
   *   then uses this connection, and reports a missing bus itself);
   * - GTK's argument parsing, which looks up symbols of the program
   *   (gtk_init, called by the application's start-up, does not parse
   *   again);
   * - the default GVfs, which loads GIO's modules; GTK's theme is read
   *   through it. */
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
  gtk_parse_args(NULL, NULL);
  g_vfs_get_default();
  /* The app library loads on a thread of its own while GTK and the window
   * come up. */
  pennalo_project_start_loading_app_library(self->project);
  /* Strip out the first argument as it is the binary name. */
  self->entrypoint_arguments = g_strdupv(*arguments + 1);

  g_autoptr(GError) error = NULL;
  if (!g_application_register(application, NULL, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  g_clear_object(&self->project);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

void my_application_prefer_dark_theme(void) {
  /* The class lives for the whole run (it is never given back). */
  GObjectClass* settings_class = g_type_class_ref(GTK_TYPE_SETTINGS);
  GParamSpec* prefer_dark =
      g_object_class_find_property(settings_class, "gtk-application-prefer-dark-theme");
  if (prefer_dark != NULL && G_IS_PARAM_SPEC_BOOLEAN(prefer_dark))
    G_PARAM_SPEC_BOOLEAN(prefer_dark)->default_value = TRUE;
}

static void my_application_startup(GApplication* application) {
  my_application_prefer_dark_theme();
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) { self->project = pennalo_project_new(); }

MyApplication* my_application_new(void) {
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id",
                                     PENNALO_LAUNCHER_APPLICATION_ID, "flags",
                                     G_APPLICATION_NON_UNIQUE, NULL));
}
