#ifndef MY_APPLICATION_H_
#define MY_APPLICATION_H_

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

/* A new MyApplication with the build's application id, not unique. */
MyApplication* my_application_new(void);

/* Whether the window gets a header bar: always off X11; on X11 only when the
 * window manager calls itself exactly "GNOME Shell". */
gboolean my_application_wants_header_bar(gboolean is_x11_screen, const gchar* wm_name);

/* Makes GTK's dark variant the default of the GTK settings made from now on:
 * the app's theme is dark, and a variant chosen after GTK has read its theme
 * makes GTK parse the whole theme again. Call before GTK starts (the
 * application's startup does). A dark-theme setting of the user's own still
 * wins over this default; the app asks for the dark variant again when it
 * installs its theme. */
void my_application_prefer_dark_theme(void);

G_END_DECLS

#endif /* MY_APPLICATION_H_ */
