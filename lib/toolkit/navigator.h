// The navigator: a stack of full-screen pages in the window.
//
// Pages are built from page routes (toolkit/route.h) when they are pushed.
// A covered page stays alive (and keeps its state) until it is popped or
// replaced; a removed page is destroyed after its transition has finished.
// Every change of page uses the one default transition: a short slide
// (new pages come in from the right, popped ones leave to the right).
//
// The navigator is also the host of the modal layers above the pages:
// dialogs (toolkit/dialogs.h) and snack bars (toolkit/snack_bar.h). pop()
// closes the topmost open dialog first, as a dialog counts as a route.
//
// Keyboard focus (toolkit/focus.h): Tab and Shift+Tab reach only the
// current page, or the topmost open dialog while one is open; the page
// stack moves the focus along with the pages.
//
// Callbacks given to push (onPopped) run from the loop after the pop, inside
// the error boundary. All methods must be called on the main thread.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/task.h"
#include "toolkit/focus.h"
#include "toolkit/route.h"

namespace pennalo::toolkit {

class DialogHandle;
class SnackBarHost;

// Creates a page: Page(new T(args...)) without a raw new at the call site.
template <class T, class... Args>
Page makePage(Args&&... args) {
  return Page(new T(std::forward<Args>(args)...));
}

// A page that decides whether the platform's back action (Escape,
// Alt+Left, the mouse's back button) may leave it. Only that action asks:
// pop() from code always pops.
class BackActionScope {
 public:
  virtual ~BackActionScope() = default;
  virtual bool allowsBackAction() const = 0;
};

// Told about every change of the page stack (a route observer). Routes are
// identified by their pages; `name` is the route's settings name, if any.
class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(Gtk::Widget& page, const std::optional<std::string>& name) = 0;
  virtual void didPop(Gtk::Widget& page, const std::optional<std::string>& name) = 0;
};

class Navigator : public Gtk::Overlay {
 public:
  using PopCallback = std::function<void(const std::any& result)>;
  static constexpr std::chrono::milliseconds kTransitionDuration{250};

  explicit Navigator(RouteFactory onGenerateRoute);
  ~Navigator() override;

  // Builds the first page from `initialRoute`, without a transition.
  void start(const std::string& initialRoute = "/");

  // Pushes the named route on top. `onPopped` receives the result given to
  // pop() (empty when replaced or popped without one).
  void push(const std::string& name, std::any arguments = {}, PopCallback onPopped = {});
  // Pushes a page without a route name (the route factory is not asked).
  void pushPage(PageRoute route, PopCallback onPopped = {});
  // Replaces the top page with the named route.
  void pushReplacement(const std::string& name, std::any arguments = {});
  // Closes the topmost dialog, or else pops the top page. The first page is
  // never popped: then nothing happens and false is returned.
  bool pop(std::any result = {});
  // The platform's back action: closes the topmost dialog, or else pops the
  // top page unless it refuses (BackActionScope). Returns whether the action
  // was used up (also when refused), false on the first page.
  bool handleBackAction();
  // Closes every dialog and pops every page above the first.
  void popUntilFirst();
  // Whether the route factory has a screen for `name` (see
  // PageRoute::available); nothing is built.
  bool canOpen(const std::string& name) const;
  // push() as a task that completes with the pop result.
  async::Task<std::any> pushAndWait(std::string name, std::any arguments = {});

  std::size_t depth() const { return entries_.size(); }
  // Whether a page is sliding in or out.
  bool isTransitioning() const { return stack_.get_transition_running(); }
  // While a page is being built: the position it will take on the stack
  // (0 for the first page). An app bar uses it to decide on a back button.
  std::size_t buildingIndex() const { return buildingIndex_; }
  std::optional<std::string> currentRouteName() const;
  std::vector<std::optional<std::string>> routeNames() const;
  Gtk::Widget* currentPage() const;

  void addObserver(NavigatorObserver& observer);
  void removeObserver(NavigatorObserver& observer);

  // The modal layers (used by toolkit/dialogs.h and toolkit/snack_bar.h).
  SnackBarHost& snackBars() { return *snackBars_; }
  void addDialogLayer(Gtk::Widget& layer, std::shared_ptr<DialogHandle> handle);
  void removeDialogLayer(Gtk::Widget& layer);
  std::size_t openDialogCount() const;
  // The layer of the topmost open dialog, or null.
  Gtk::Widget* topDialogLayer() const;
  // After a dialog has closed: gives the focus back to `previous` when it is
  // still on the current page (or in the dialog now on top), and otherwise
  // takes it off the closed dialog's `layer`.
  void returnFocus(Gtk::Widget& layer, Gtk::Widget* previous);

 protected:
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  struct Entry {
    std::optional<std::string> name;
    Page page;
    PopCallback onPopped;
    std::string childName;
    // The control that had the focus when the page was covered.
    std::unique_ptr<WidgetRef> focus = std::make_unique<WidgetRef>();
  };

  std::unique_ptr<Entry> build(PageRoute route, PopCallback onPopped, std::size_t index);
  void present(Entry& entry, Gtk::StackTransitionType transition);
  void retire(std::unique_ptr<Entry> entry, std::any result);
  void flushRetired();
  bool closeTopDialog();
  void coverFocus();
  void settleFocus();
  void on_transition_running_changed();

  RouteFactory onGenerateRoute_;
  Gtk::Stack stack_;
  std::unique_ptr<SnackBarHost> snackBars_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Page> retired_;
  // Open dialogs are kept alive here until they close, so a caller may drop
  // the handle that showDialog returned.
  struct DialogLayer {
    Gtk::Widget* layer;
    std::shared_ptr<DialogHandle> handle;
  };
  std::vector<DialogLayer> dialogs_;
  std::vector<NavigatorObserver*> observers_;
  unsigned nextChild_ = 0;
  std::size_t buildingIndex_ = 0;
};

}  // namespace pennalo::toolkit
