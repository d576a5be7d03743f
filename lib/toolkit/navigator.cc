#include "toolkit/navigator.h"

#include <algorithm>

#include "async/completer.h"
#include "async/loop.h"
#include "toolkit/dialogs.h"
#include "toolkit/error_boundary.h"
#include "toolkit/focus.h"
#include "toolkit/snack_bar.h"

namespace pennalo::toolkit {

void PageDeleter::operator()(Gtk::Widget* widget) const { delete widget; }

Navigator::Navigator(RouteFactory onGenerateRoute)
    : onGenerateRoute_(std::move(onGenerateRoute)), snackBars_(std::make_unique<SnackBarHost>()) {
  stack_.set_transition_duration(unsigned(kTransitionDuration.count()));
  stack_.set_hhomogeneous(false);
  stack_.set_vhomogeneous(false);
  stack_.set_interpolate_size(false);
  stack_.set_hexpand(true);
  stack_.set_vexpand(true);
  stack_.property_transition_running().signal_changed().connect(
      sigc::mem_fun(*this, &Navigator::on_transition_running_changed));
  add(stack_);
  add_overlay(*snackBars_);
  stack_.show();
  snackBars_->show();
}

Navigator::~Navigator() {
  for (auto dialog : std::vector(dialogs_)) dialog.handle->close();
  dialogs_.clear();
  // Pages go before the stack that shows them.
  for (auto& entry : entries_) stack_.remove(*entry->page);
  for (auto& page : retired_) stack_.remove(*page);
  entries_.clear();
  retired_.clear();
}

std::unique_ptr<Navigator::Entry> Navigator::build(PageRoute route, PopCallback onPopped,
                                                   std::size_t index) {
  buildingIndex_ = index;
  auto entry = std::make_unique<Entry>();
  entry->name = std::move(route.name);
  entry->onPopped = std::move(onPopped);
  entry->childName = "page-" + std::to_string(nextChild_++);
  guard([&] {
    if (route.builder) entry->page = route.builder();
  });
  // A page that failed to build is replaced by an empty one, so the stack
  // stays consistent and the user can still navigate back.
  if (!entry->page) entry->page = makePage<Gtk::Box>();
  return entry;
}

void Navigator::present(Entry& entry, Gtk::StackTransitionType transition) {
  stack_.add(*entry.page, entry.childName);
  entry.page->show_all();
  stack_.set_visible_child(entry.childName, transition);
  settleFocus();
}

void Navigator::coverFocus() {
  if (entries_.empty()) return;
  Gtk::Widget* focus = windowFocus(*this);
  entries_.back()->focus->reset(isInside(focus, *entries_.back()->page) ? focus : nullptr);
}

void Navigator::settleFocus() {
  // The stack moves the focus along with the pages (to the new page's first
  // control, back to the control a page had when the focus was on the page
  // above). Where it cannot, the focus would stay on a page that is no
  // longer seen and catch keys meant for the current one (Escape in a
  // hidden text field): then the current page's remembered control takes
  // it, or none. The focus in a dialog or outside the pages stays.
  Gtk::Widget* focus = windowFocus(*this);
  Gtk::Widget* page = currentPage();
  if (page == nullptr || isInside(focus, *page)) return;
  if (focus != nullptr && !isInside(focus, stack_)) return;
  Gtk::Widget* remembered = entries_.back()->focus->get();
  if (remembered && isInside(remembered, *page) && remembered->is_sensitive() &&
      remembered->get_can_focus()) {
    remembered->grab_focus();
  } else if (focus != nullptr) {
    clearFocus(*this);
  }
}

void Navigator::start(const std::string& initialRoute) {
  if (!entries_.empty()) return;
  PageRoute route;
  guard([&] { route = onGenerateRoute_(RouteSettings{initialRoute, {}}); });
  entries_.push_back(build(std::move(route), {}, 0));
  present(*entries_.back(), Gtk::STACK_TRANSITION_TYPE_NONE);
  for (auto* o : observers_) o->didPush(*entries_.back()->page, entries_.back()->name);
}

void Navigator::push(const std::string& name, std::any arguments, PopCallback onPopped) {
  PageRoute route;
  guard([&] { route = onGenerateRoute_(RouteSettings{name, std::move(arguments)}); });
  pushPage(std::move(route), std::move(onPopped));
}

void Navigator::pushPage(PageRoute route, PopCallback onPopped) {
  coverFocus();
  entries_.push_back(build(std::move(route), std::move(onPopped), entries_.size()));
  present(*entries_.back(), Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT);
  for (auto* o : observers_) o->didPush(*entries_.back()->page, entries_.back()->name);
  flushRetired();
}

void Navigator::pushReplacement(const std::string& name, std::any arguments) {
  PageRoute route;
  guard([&] { route = onGenerateRoute_(RouteSettings{name, std::move(arguments)}); });
  auto next = build(std::move(route), {}, entries_.empty() ? 0 : entries_.size() - 1);
  std::unique_ptr<Entry> old;
  if (!entries_.empty()) {
    old = std::move(entries_.back());
    entries_.pop_back();
  }
  entries_.push_back(std::move(next));
  present(*entries_.back(), Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT);
  if (old) retire(std::move(old), {});
  for (auto* o : observers_) o->didPush(*entries_.back()->page, entries_.back()->name);
  flushRetired();
}

bool Navigator::pop(std::any result) {
  if (closeTopDialog()) return true;
  if (entries_.size() < 2) return false;
  auto top = std::move(entries_.back());
  entries_.pop_back();
  stack_.set_visible_child(entries_.back()->childName, Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT);
  settleFocus();
  retire(std::move(top), std::move(result));
  flushRetired();
  return true;
}

bool Navigator::handleBackAction() {
  if (closeTopDialog()) return true;
  if (auto* scope = dynamic_cast<const BackActionScope*>(currentPage());
      scope && !scope->allowsBackAction())
    return true;
  return pop();
}

void Navigator::popUntilFirst() {
  while (closeTopDialog()) {
  }
  if (entries_.size() < 2) return;
  stack_.set_visible_child(entries_.front()->childName, Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT);
  settleFocus();
  while (entries_.size() > 1) {
    auto top = std::move(entries_.back());
    entries_.pop_back();
    retire(std::move(top), {});
  }
  flushRetired();
}

bool Navigator::canOpen(const std::string& name) const {
  bool available = false;
  guard([&] { available = onGenerateRoute_(RouteSettings{name, {}}).available; });
  return available;
}

async::Task<std::any> Navigator::pushAndWait(std::string name, std::any arguments) {
  async::Completer<std::any> completer;
  push(name, std::move(arguments),
       [completer](const std::any& result) mutable { completer.complete(result); });
  co_return co_await completer.wait();
}

void Navigator::retire(std::unique_ptr<Entry> entry, std::any result) {
  for (auto* o : observers_) o->didPop(*entry->page, entry->name);
  if (entry->onPopped) {
    async::post([callback = std::move(entry->onPopped), result = std::move(result)] {
      guard([&] { callback(result); });
    });
  }
  retired_.push_back(std::move(entry->page));
}

void Navigator::flushRetired() {
  // While a transition runs, the page that slides out must stay; it is
  // removed when the transition ends (or at once without animation).
  if (stack_.get_transition_running()) return;
  auto retired = std::move(retired_);
  retired_.clear();
  for (auto& page : retired) stack_.remove(*page);
}

void Navigator::on_transition_running_changed() { flushRetired(); }

std::optional<std::string> Navigator::currentRouteName() const {
  if (entries_.empty()) return std::nullopt;
  return entries_.back()->name;
}

std::vector<std::optional<std::string>> Navigator::routeNames() const {
  std::vector<std::optional<std::string>> names;
  for (auto& entry : entries_) names.push_back(entry->name);
  return names;
}

Gtk::Widget* Navigator::currentPage() const {
  return entries_.empty() ? nullptr : entries_.back()->page.get();
}

void Navigator::addObserver(NavigatorObserver& observer) { observers_.push_back(&observer); }

void Navigator::removeObserver(NavigatorObserver& observer) { std::erase(observers_, &observer); }

void Navigator::addDialogLayer(Gtk::Widget& layer, std::shared_ptr<DialogHandle> handle) {
  add_overlay(layer);
  dialogs_.push_back({&layer, std::move(handle)});
}

void Navigator::removeDialogLayer(Gtk::Widget& layer) {
  std::erase_if(dialogs_, [](const auto& dialog) { return !dialog.handle->isOpen(); });
  Gtk::Container::remove(layer);
}

std::size_t Navigator::openDialogCount() const {
  return std::count_if(dialogs_.begin(), dialogs_.end(),
                       [](const auto& dialog) { return dialog.handle->isOpen(); });
}

Gtk::Widget* Navigator::topDialogLayer() const {
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it)
    if (it->handle->isOpen()) return it->layer;
  return nullptr;
}

bool Navigator::closeTopDialog() {
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    auto dialog = it->handle;
    if (dialog->isOpen()) {
      dialog->close();
      return true;
    }
  }
  return false;
}

bool Navigator::on_focus(Gtk::DirectionType direction) {
  // A modal dialog keeps the keyboard to itself as its barrier keeps the
  // pointer; returning false at its end lets the window start over at its
  // first control. Without a dialog only the current page takes part: a
  // covered page, or one still sliding out, is out of reach.
  Gtk::Widget* region = topDialogLayer();
  if (region == nullptr) region = currentPage();
  return region != nullptr && region->child_focus(direction);
}

void Navigator::returnFocus(Gtk::Widget& layer, Gtk::Widget* previous) {
  Gtk::Widget* focus = windowFocus(*this);
  // Another dialog or page has taken the focus meanwhile: it stays there.
  if (focus != nullptr && !isInside(focus, layer)) return;
  Gtk::Widget* region = topDialogLayer();
  if (region == nullptr) region = currentPage();
  if (previous != nullptr && region != nullptr && isInside(previous, *region) &&
      previous->is_sensitive() && previous->get_can_focus()) {
    previous->grab_focus();
  } else if (focus != nullptr) {
    clearFocus(*this);
  }
}

}  // namespace pennalo::toolkit
