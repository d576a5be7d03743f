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

G_END_DECLS

#endif /* MY_APPLICATION_H_ */
