// startup_bare: the baseline of the start-up benchmark, a bare gtkmm window
// of the app's default size with one label, and nothing else.
#include <gtkmm.h>

int main(int argc, char** argv) {
  auto app = Gtk::Application::create(argc, argv, "com.quendrel.pennalo.startupbare",
                                      Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window window;
  window.set_title("Pennalo");
  window.set_default_size(450, 720);
  Gtk::Label label("Pennalo");
  window.add(label);
  label.show();
  return app->run(window);
}
