// The toolkit in a real window under Xvfb: the root view starts at "/",
// pages are pushed, popped and replaced, covered pages keep their state,
// dialogs count as routes for pop(), snack bars queue, and the error
// boundary keeps the app running when a handler or a page build throws.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <libsoup/soup.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

#include "async/cubit.h"
#include "async/holder_registry.h"
#include "async/loop.h"
#include "gtk_setup.h"
#include "input_events.h"
#include "isolated_environment.h"
#include "toolkit/controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"
#include "toolkit/navigator.h"
#include "toolkit/network_image.h"
#include "toolkit/root_view.h"
#include "toolkit/snack_bar.h"
#include "toolkit/state_view.h"
#include "ui_quiet.h"

namespace pennalo::toolkit {
namespace {

using pennalo::testing::runLoopUntil;

// A page with an entry, so we can see that a covered page keeps its state.
class FormPage : public Gtk::Box {
 public:
  explicit FormPage(std::string title) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), label(title) {
    pack_start(label);
    pack_start(entry);
    setAccessibleName(entry, "Eingabe " + title);
  }
  Gtk::Label label;
  Gtk::Entry entry;
};

// Three buttons added out of reading order: the Tab order must not follow
// the order of adding.
class ButtonPage : public Gtk::Grid {
 public:
  explicit ButtonPage(std::function<void()> onEins = {}) {
    attach(*raisedButton("Drei", [] {}), 0, 1);
    attach(*raisedButton("Zwei", [] {}), 1, 0);
    attach(*raisedButton(
               "Eins", onEins ? onEins : [] {}),
           0, 0);
  }
};

// A page without any control.
class TextPage : public Gtk::Box {
 public:
  TextPage() { pack_start(*Gtk::make_managed<Gtk::Label>("Nur Text")); }
};

struct CounterState : async::State {
  explicit CounterState(int v) : value(v) {}
  int value;
};

class CounterCubit : public async::Cubit<CounterState> {
 public:
  CounterCubit() : Cubit(std::make_shared<CounterState>(0)) {}
  void increment() { emit(std::make_shared<CounterState>(state()->value + 1)); }
};

class ToolkitUiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pennalo::testing::startGtkForUiTests(); }

  void SetUp() override {
    async::setUnhandledErrorHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        reported.push_back(ex.what());
      }
    });
    registry.provide<CounterCubit>([this]() -> CounterCubit& { return counter; });
    root = std::make_unique<RootView>(
        registry, [this](const RouteSettings& settings) { return routeFor(settings); });
    window.set_default_size(450, 720);
    window.add(*root);
    window.show_all();
    runLoopUntil([&] { return window.get_mapped(); });
  }

  void TearDown() override {
    window.remove();
    root.reset();
    async::setUnhandledErrorHandler({});
  }

  PageRoute routeFor(const RouteSettings& settings) {
    builtRoutes.push_back(settings.name);
    if (settings.name == "/kaputt")
      return {settings.name, []() -> Page { throw std::runtime_error("Seite kaputt"); }};
    if (settings.name == "/tasten")
      return {settings.name, [this] { return makePage<ButtonPage>(onEins); }};
    if (settings.name == "/text") return {settings.name, [] { return makePage<TextPage>(); }};
    std::string known[] = {"/", "/zwei", "/drei"};
    for (auto& name : known)
      if (settings.name == name)
        return {settings.name, [name] { return makePage<FormPage>(name); }};
    return {std::nullopt, [] { return makePage<FormPage>("/"); }};
  }

  FormPage& current() { return dynamic_cast<FormPage&>(*root->navigator().currentPage()); }

  // The stack shows exactly the navigator's pages once transitions are over.
  std::size_t stackChildren() {
    auto* overlay = &root->navigator();
    auto* stack = dynamic_cast<Gtk::Stack*>(overlay->get_child());
    return stack ? stack->get_children().size() : 0;
  }

  // The stack holds the navigator's pages, and the window is quiet.
  void waitUntilQuiet(std::source_location where = std::source_location::current()) {
    runLoopUntil(
        "the stack to hold the navigator's pages",
        [&] { return stackChildren() == root->navigator().depth(); }, std::chrono::seconds(15),
        where);
    pennalo::testing::waitUntilQuiet(window, std::chrono::seconds(15), where);
  }

  // The accessible name of the control with the keyboard focus ("" for none).
  std::string focusName() {
    Gtk::Widget* focus = window.get_focus();
    return focus ? std::string(focus->get_accessible()->get_name()) : std::string();
  }

  std::function<void()> onEins;
  Gtk::Window window;
  // The holder outlives the registry, which closes it when it goes.
  CounterCubit counter;
  async::HolderRegistry registry;
  std::unique_ptr<RootView> root;
  std::vector<std::string> builtRoutes;
  std::vector<std::string> reported;
};

TEST_F(ToolkitUiTest, NavigatesBetweenPagesAndCoveredPagesKeepTheirState) {
  Navigator& nav = root->navigator();
  EXPECT_EQ(window.get_title(), "Pennalo");
  ASSERT_EQ(nav.depth(), 1u);
  EXPECT_EQ(nav.currentRouteName(), "/");
  FormPage* first = &current();
  first->entry.set_text("angefangen");

  std::any popResult;
  bool popped = false;
  nav.push("/zwei", {}, [&](const std::any& result) {
    popped = true;
    popResult = result;
  });
  EXPECT_EQ(nav.depth(), 2u);
  EXPECT_EQ(nav.currentRouteName(), "/zwei");
  waitUntilQuiet();

  // Pop with a result: the first page is the same object with its text.
  EXPECT_TRUE(nav.pop(std::string("fertig")));
  EXPECT_EQ(&current(), first);
  EXPECT_EQ(first->entry.get_text(), "angefangen");
  runLoopUntil([&] { return popped; });
  EXPECT_EQ(std::any_cast<std::string>(popResult), "fertig");
  waitUntilQuiet();

  // The first page is never popped.
  EXPECT_FALSE(nav.pop());
  EXPECT_EQ(nav.depth(), 1u);

  // Replace the top page.
  nav.push("/zwei");
  nav.pushReplacement("/drei");
  EXPECT_EQ(nav.routeNames(), (std::vector<std::optional<std::string>>{"/", std::string("/drei")}));
  waitUntilQuiet();

  // Unknown names are the route factory's business: here, a nameless page.
  nav.push("/unbekannt");
  EXPECT_EQ(nav.currentRouteName(), std::nullopt);
  nav.pushPage(PageRoute{std::nullopt, [] { return makePage<FormPage>("ohne Namen"); }});
  EXPECT_EQ(nav.depth(), 4u);
  EXPECT_EQ(current().label.get_text(), "ohne Namen");

  nav.popUntilFirst();
  EXPECT_EQ(nav.depth(), 1u);
  EXPECT_EQ(&current(), first);
  waitUntilQuiet();
  EXPECT_EQ(stackChildren(), 1u);
  EXPECT_EQ(first->entry.get_text(), "angefangen");
}

TEST_F(ToolkitUiTest, PushAndWaitCompletesWithThePopResult) {
  Navigator& nav = root->navigator();
  std::optional<bool> result;
  async::startWithoutWaiting([](Navigator& n, std::optional<bool>& out) -> async::Task<void> {
    std::any r = co_await n.pushAndWait("/zwei");
    out = std::any_cast<bool>(r);
  }(nav, result));
  EXPECT_EQ(nav.depth(), 2u);
  nav.pop(true);
  runLoopUntil([&] { return result.has_value(); });
  EXPECT_TRUE(*result);
}

TEST_F(ToolkitUiTest, DialogsAreClosedByPopBeforePagesAndByTheirActions) {
  Navigator& nav = root->navigator();
  nav.push("/zwei");
  bool closed = false;
  DialogSpec spec;
  spec.title = "Login-Hilfe";
  spec.barrierDismissible = false;
  spec.content = [](DialogHandle&) -> Gtk::Widget* {
    return Gtk::make_managed<Gtk::Label>("Text");
  };
  spec.actions = {{"Ok", [](DialogHandle& d) { d.close(); }}};
  spec.onClosed = [&] { closed = true; };
  auto dialog = showDialog(std::move(spec));
  EXPECT_EQ(nav.openDialogCount(), 1u);
  ASSERT_NE(dialog->card(), nullptr);
  EXPECT_EQ(dialog->card()->get_accessible()->get_name(), "Login-Hilfe");

  // pop() closes the dialog, not the page below.
  EXPECT_TRUE(nav.pop());
  EXPECT_FALSE(dialog->isOpen());
  EXPECT_EQ(nav.depth(), 2u);
  runLoopUntil([&] { return closed; });

  // An action closes its own dialog.
  auto second =
      showAlert("Account löschen", "Sicher?", {{"Ja", [](DialogHandle& d) { d.close(); }}});
  auto* buttons = dynamic_cast<Gtk::Container*>(second->card());
  ASSERT_NE(buttons, nullptr);
  Gtk::Button* ja = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_accessible()->get_name() == "Ja")
      ja = b;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (auto* child : c->get_children()) find(*child);
  };
  find(*second->card());
  ASSERT_NE(ja, nullptr);
  ja->clicked();
  EXPECT_FALSE(second->isOpen());
  runLoopUntil([&] { return nav.openDialogCount() == 0; });
}

TEST_F(ToolkitUiTest, TabWalksTheCurrentPageInReadingOrderAndNeverACoveredOne) {
  using pennalo::testing::pressShiftTab;
  using pennalo::testing::pressTab;
  Navigator& nav = root->navigator();
  pennalo::testing::activateWindow(window);
  EXPECT_TRUE(window.get_focus_visible()) << "the focus is drawn before any key was pressed";
  // Tab from nowhere enters the first page.
  pressTab(window);
  EXPECT_EQ(focusName(), "Eingabe /");

  // A page pushed while the focus is on the page below takes it at its first
  // control; Tab and Shift+Tab go round its controls only.
  nav.push("/tasten");
  waitUntilQuiet();
  EXPECT_EQ(focusName(), "Eins");
  std::vector<std::string> forward, backward;
  for (int i = 0; i < 4; ++i) {
    pressTab(window);
    forward.push_back(focusName());
  }
  for (int i = 0; i < 4; ++i) {
    pressShiftTab(window);
    backward.push_back(focusName());
  }
  EXPECT_EQ(forward, (std::vector<std::string>{"Zwei", "Drei", "Eins", "Zwei"}));
  EXPECT_EQ(backward, (std::vector<std::string>{"Eins", "Drei", "Zwei", "Eins"}));

  // A page without controls: the focus leaves the covered page, so keys such
  // as Escape are not swallowed by a control nobody sees.
  nav.push("/text");
  waitUntilQuiet();
  EXPECT_EQ(focusName(), "");
  pennalo::testing::pressKey(window, GDK_KEY_Escape);
  EXPECT_EQ(nav.currentRouteName(), "/tasten");
  // Popping gives the focus back to the control that had it.
  EXPECT_EQ(focusName(), "Eins");
  waitUntilQuiet();
  pressTab(window);
  EXPECT_EQ(focusName(), "Zwei");
}

TEST_F(ToolkitUiTest, DialogsTakeKeepAndReturnTheFocus) {
  using pennalo::testing::pressKey;
  using pennalo::testing::pressTab;
  Navigator& nav = root->navigator();
  int opened = 0;
  std::shared_ptr<DialogHandle> dialog;
  onEins = [&] {
    ++opened;
    dialog = showAlert("Login-Hilfe", "Text",
                       {{"Abbrechen", [](DialogHandle& d) { d.close(); }},
                        {"Ok", [](DialogHandle& d) { d.close(); }}});
  };
  pennalo::testing::activateWindow(window);
  nav.push("/tasten");
  waitUntilQuiet();
  ASSERT_EQ(focusName(), "Eins");

  // Enter opens the dialog; the button that opened it loses the focus at
  // once, so a second Enter cannot open a second dialog.
  pressKey(window, GDK_KEY_Return);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(focusName(), "");
  runLoopUntil([&] { return focusName() == "Abbrechen"; });
  // Tab stays inside the dialog.
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    pressTab(window);
    names.push_back(focusName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Ok", "Abbrechen", "Ok"}));
  // Enter presses the dialog's button, not the page's.
  pressKey(window, GDK_KEY_Return);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(nav.openDialogCount(), 0u);
  EXPECT_EQ(focusName(), "Eins") << "the focus is back where the dialog was opened";

  // Escape closes a dismissible dialog and returns the focus as well.
  pressKey(window, GDK_KEY_Return);
  runLoopUntil([&] { return focusName() == "Abbrechen"; });
  pressKey(window, GDK_KEY_Escape);
  EXPECT_EQ(nav.openDialogCount(), 0u);
  EXPECT_EQ(nav.currentRouteName(), "/tasten");
  EXPECT_EQ(focusName(), "Eins");
  EXPECT_EQ(opened, 2);
}

TEST_F(ToolkitUiTest, EnterMovesThroughTheFieldsAndSubmitsFromTheLast) {
  using pennalo::testing::pressKey;
  Gtk::Box form(Gtk::ORIENTATION_VERTICAL);
  Gtk::Entry name, password;
  form.pack_start(name);
  form.pack_start(password);
  int submitted = 0;
  submitOnEnter({&name, &password}, [&] { ++submitted; });
  dynamic_cast<Gtk::Box&>(*root->navigator().currentPage()).pack_start(form);
  form.show_all();
  name.grab_focus();
  pressKey(window, GDK_KEY_Return);
  EXPECT_EQ(window.get_focus(), &password);
  EXPECT_EQ(submitted, 0);
  pressKey(window, GDK_KEY_KP_Enter);
  EXPECT_EQ(submitted, 1);
  dynamic_cast<Gtk::Box&>(*root->navigator().currentPage()).remove(form);
}

TEST_F(ToolkitUiTest, SnackBarsShowOneAtATimeForTheirDuration) {
  SnackBarHost& bars = root->navigator().snackBars();
  showSnackBar("Download erfolgreich!", std::chrono::milliseconds(150));
  showSnackBar("Termin eingetragen!", std::chrono::milliseconds(150));
  EXPECT_EQ(bars.currentText(), "Download erfolgreich!");
  EXPECT_EQ(bars.queued(), 1u);
  runLoopUntil([&] { return bars.currentText() == "Termin eingetragen!"; });
  runLoopUntil([&] { return bars.currentText().empty() && bars.queued() == 0; });
}

TEST_F(ToolkitUiTest, StateViewsRebuildAndReactUntilDestroyed) {
  auto& cubit = read<CounterCubit>();
  EXPECT_EQ(&cubit, &counter);
  std::vector<int> reactions;
  auto view = std::make_unique<StateView<CounterState>>(cubit, [](const auto& state) {
    return Gtk::make_managed<Gtk::Label>(std::to_string(state->value));
  });
  auto reaction = std::make_unique<StateReaction<CounterState>>(
      cubit, [&](const auto& state) { reactions.push_back(state->value); });
  auto text = [&] { return dynamic_cast<Gtk::Label*>(view->content())->get_text(); };
  EXPECT_EQ(text(), "0");
  cubit.increment();
  EXPECT_EQ(text(), "0") << "states arrive from the loop";
  runLoopUntil([&] { return text() == "1"; });
  EXPECT_EQ(reactions, std::vector<int>{1});

  reaction.reset();
  view.reset();
  cubit.increment();
  pennalo::testing::drainLoop();
  EXPECT_EQ(reactions, std::vector<int>{1});
}

TEST_F(ToolkitUiTest, ErrorBoundaryReportsAndTheAppKeepsRunning) {
  Navigator& nav = root->navigator();

  // A throwing signal handler.
  Gtk::Button* button = raisedButton("Kaputt", [] { throw std::runtime_error("Handler kaputt"); });
  current().pack_start(*button);
  button->show();
  button->clicked();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], "Handler kaputt");

  // A plain gtkmm handler that throws goes through glibmm's hook.
  Gtk::Button plain("roh");
  plain.signal_clicked().connect([] { throw std::runtime_error("Signal kaputt"); });
  plain.clicked();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[1], "Signal kaputt");

  // A page that fails to build: reported, an empty page stands in, and the
  // navigator still works.
  nav.push("/kaputt");
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_EQ(reported[2], "Seite kaputt");
  EXPECT_EQ(nav.depth(), 2u);
  EXPECT_TRUE(nav.pop());
  nav.push("/zwei");
  EXPECT_EQ(current().label.get_text(), "/zwei");

  // A state view whose builder throws shows nothing and keeps following.
  StateView<CounterState> view(counter, [](const auto& state) -> Gtk::Widget* {
    if (state->value == 1) throw std::runtime_error("Bau kaputt");
    return Gtk::make_managed<Gtk::Label>("ok");
  });
  counter.increment();
  runLoopUntil([&] { return reported.size() == 4u; });
  EXPECT_EQ(view.content(), nullptr);
  counter.increment();
  runLoopUntil([&] { return view.content() != nullptr; });
}

// A loopback server with one picture and nothing else.
class PictureServer {
 public:
  PictureServer() {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 290, 165);
    pixbuf->fill(0x3573F9FF);
    gchar* buffer = nullptr;
    gsize size = 0;
    pixbuf->save_to_buffer(buffer, size, "png");
    png.assign(buffer, size);
    g_free(buffer);
    server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &PictureServer::handle, this, nullptr);
    GError* error = nullptr;
    EXPECT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error));
    GSList* uris = soup_server_get_uris(server);
    gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    base = text;
    g_free(text);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~PictureServer() { g_object_unref(server); }

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<PictureServer*>(data);
    if (std::string(path) == "/bild.png") {
      soup_server_message_set_status(message, 200, nullptr);
      soup_server_message_set_response(message, "image/png", SOUP_MEMORY_COPY, self->png.data(),
                                       self->png.size());
    } else {
      soup_server_message_set_status(message, 404, nullptr);
    }
  }

  SoupServer* server;
  std::string base;
  std::string png;
};

// The app's sessions, pinning the demo CA on a loopback port nobody uses
// here; the picture server is another address (plain HTTP).
http::Sessions::Settings pinnedElsewhere() {
  http::Sessions::Settings settings;
  settings.serverUrl = "https://127.0.0.1:1/";
  std::ifstream in(std::filesystem::path(std::getenv("PENNALO_BUILD_DIR")) / "devcerts" / "ca.pem",
                   std::ios::binary);
  settings.pinnedCertificate.assign(std::istreambuf_iterator<char>(in), {});
  return settings;
}

TEST_F(ToolkitUiTest, NetworkImageReportsProgressAndShowsThePicture) {
  PictureServer server;
  http::Sessions sessions(pinnedElsewhere());
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  bool loaded = false;
  NetworkImageOptions options;
  options.width = 145;
  options.height = 87;
  options.blurSigma = 1.0;
  options.placeholder = Gtk::make_managed<Gtk::Label>("lädt");
  options.onProgress = [&](std::uint64_t done, std::optional<std::uint64_t> total) {
    progress.emplace_back(done, total);
  };
  options.onLoaded = [&] { loaded = true; };
  NetworkImage image(server.base + "bild.png", sessions, options);
  EXPECT_FALSE(image.isLoaded());
  runLoopUntil([&] { return loaded; });
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, server.png.size());
  EXPECT_EQ(progress.back().second, server.png.size());
  // Decoded at the smallest size that covers the 145 × 87 view (the
  // 290 × 165 picture scaled by 87/165), never at its full size.
  EXPECT_EQ(image.pixbuf()->get_width(), 153);
  EXPECT_EQ(image.pixbuf()->get_height(), 87);
  EXPECT_EQ(image.get_visible_child_name(), "picture");

  // A view without a size shows the picture at its own.
  bool ownLoaded = false;
  NetworkImageOptions own;
  own.onLoaded = [&] { ownLoaded = true; };
  NetworkImage natural(server.base + "bild.png", sessions, own);
  runLoopUntil([&] { return ownLoaded; });
  EXPECT_EQ(natural.pixbuf()->get_width(), 290);
  EXPECT_EQ(natural.pixbuf()->get_height(), 165);

  std::string failure;
  NetworkImageOptions missing;
  missing.placeholder = Gtk::make_managed<Gtk::Label>("lädt");
  missing.onError = [&](const std::string& reason) { failure = reason; };
  NetworkImage absent(server.base + "fehlt.png", sessions, missing);
  runLoopUntil([&] { return !failure.empty(); });
  EXPECT_NE(failure.find("404"), std::string::npos) << failure;
  EXPECT_FALSE(absent.isLoaded());
  EXPECT_EQ(absent.get_visible_child_name(), "placeholder");

  // A view destroyed while its fetch runs cancels it quietly.
  auto gone =
      std::make_unique<NetworkImage>(server.base + "bild.png", sessions, NetworkImageOptions{});
  gone.reset();
  pennalo::testing::drainLoop();
}

}  // namespace
}  // namespace pennalo::toolkit
