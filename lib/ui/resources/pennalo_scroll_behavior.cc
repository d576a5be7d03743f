/*
 * Gives every scrolled window and notebook a capture-phase drag gesture for the primary button, so
 * a mouse or pen drag scrolls content or turns tabs. install() adds a realize emission hook that
 * hands each newly realized scrolled window or notebook to apply(). apply() attaches at most once
 * per widget and records this under kAttached; that record's destroy notify releases the gesture
 * and the per-widget state. Scroll drags note the adjustment values at press, claim the sequence
 * after the slop in a direction that can scroll, and then keep each value at its start minus the
 * pointer offset. Tab swipes wait for a longer distance, claim only mostly horizontal drags, and
 * turn one page at drag-end.
 */
#include "ui/resources/pennalo_scroll_behavior.h"

#include <cmath>

namespace pennalo {

namespace {

constexpr double kSlop = 8;        // pixels before a press becomes a drag
constexpr double kPageSwipe = 80;  // pixels of horizontal drag that turn a tab
constexpr const char* kAttached = "pennalo-scroll-behavior";

// Per-window drag state, reused for every drag: h0 and v0 hold the adjustment values at press, and
// claimed records that the slop was passed in a scrollable direction.
struct ScrollDrag {
  GtkScrolledWindow* scrolled;
  double h0 = 0, v0 = 0;
  bool claimed = false;
};

// Set by onSwipeUpdate and read by onSwipeEnd, so that only a claimed swipe turns a page.
struct TabSwipe {
  GtkNotebook* notebook;
  bool claimed = false;
};

// Touch is handled by GTK's own kinetic scrolling.
bool fromTouch(GtkGesture* gesture) {
  GdkDevice* device = gtk_gesture_get_device(gesture);
  return device && gdk_device_get_source(device) == GDK_SOURCE_TOUCHSCREEN;
}

// Whether the press landed on something that needs the drag itself.
bool startsOnOwnDrag(GtkGesture* gesture, GtkWidget* container) {
  GdkEventSequence* sequence = gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture));
  const GdkEvent* event = gtk_gesture_get_last_event(gesture, sequence);
  if (!event) return false;
  // Walks from the widget under the press up to the container but stops before testing the
  // container itself; it also ends at the top if the chain never meets the container.
  for (GtkWidget* w = gtk_get_event_widget(const_cast<GdkEvent*>(event)); w && w != container;
       w = gtk_widget_get_parent(w)) {
    if (GTK_IS_EDITABLE(w) || GTK_IS_TEXT_VIEW(w) || GTK_IS_RANGE(w)) return true;
  }
  return false;
}

// Scrollable only when the content exceeds the view: lower 0, upper 1000, page 400 gives 600 > 0,
// true; upper 400 gives 0 > 0, false.
bool canScroll(GtkAdjustment* adjustment) {
  return adjustment &&
         gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment) >
             gtk_adjustment_get_lower(adjustment);
}

void onScrollBegin(GtkGestureDrag* gesture, double, double, gpointer data) {
  auto* d = static_cast<ScrollDrag*>(data);
  // The struct outlives each drag, so a claim left from the last drag must not carry over.
  d->claimed = false;
  if (fromTouch(GTK_GESTURE(gesture)) ||
      startsOnOwnDrag(GTK_GESTURE(gesture), GTK_WIDGET(d->scrolled))) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  // Update offsets are measured from the press, so the start values are kept: with v0 300,
  // dragging down 50 px sets the value to 250 and the content follows the pointer.
  d->h0 = gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(d->scrolled));
  d->v0 = gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(d->scrolled));
}

void onScrollUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
  auto* d = static_cast<ScrollDrag*>(data);
  GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(d->scrolled);
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(d->scrolled);
  if (!d->claimed) {
    // Movement under 8 px is ignored: dx 5, dy 5 gives about 7.07.
    if (std::hypot(dx, dy) < kSlop) return;
    // A diagonal tie counts as vertical.
    bool vertical = std::abs(dy) >= std::abs(dx);
    // A drag this content cannot follow is left to the widgets around it
    // (a tab view takes horizontal drags over a vertical list).
    if ((vertical && !canScroll(v)) || (!vertical && !canScroll(h))) {
      gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
      return;
    }
    d->claimed = true;
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  }
  // Once claimed, both axes follow the pointer, each only if it can scroll.
  if (canScroll(h)) gtk_adjustment_set_value(h, d->h0 - dx);
  if (canScroll(v)) gtk_adjustment_set_value(v, d->v0 - dy);
}

void onSwipeBegin(GtkGestureDrag* gesture, double, double, gpointer data) {
  auto* d = static_cast<TabSwipe*>(data);
  d->claimed = false;
  if (startsOnOwnDrag(GTK_GESTURE(gesture), GTK_WIDGET(d->notebook)))
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
}

void onSwipeUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
  auto* d = static_cast<TabSwipe*>(data);
  // Needs three times the slop, 24 px, and decides once; later updates of a claimed swipe return
  // here.
  if (d->claimed || std::hypot(dx, dy) < kSlop * 3) return;
  // Horizontal must exceed twice the vertical: dx 30, dy 10 claims; dx 20, dy 15 (25 px) is denied
  // and left to the scroller.
  if (std::abs(dx) > 2 * std::abs(dy)) {
    d->claimed = true;
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  } else {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
  }
}

void onSwipeEnd(GtkGestureDrag*, double dx, double, gpointer data) {
  auto* d = static_cast<TabSwipe*>(data);
  // dx at drag-end is the whole offset: −100 turns to the next page, 60 does nothing.
  if (!d->claimed || std::abs(dx) < kPageSwipe) return;
  // Pages outside the range are ignored, so a swipe past the first or last tab does nothing.
  int page = gtk_notebook_get_current_page(d->notebook) + (dx < 0 ? 1 : -1);
  if (page >= 0 && page < gtk_notebook_get_n_pages(d->notebook))
    gtk_notebook_set_current_page(d->notebook, page);
}

// params[0] is the widget being realized; returning TRUE keeps the hook installed for later
// emissions.
gboolean onRealize(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  if (count < 1) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&params[0]));
  if (GTK_IS_SCROLLED_WINDOW(object))
    PennaloScrollBehavior::apply(GTK_SCROLLED_WINDOW(object));
  else if (GTK_IS_NOTEBOOK(object))
    PennaloScrollBehavior::apply(GTK_NOTEBOOK(object));
  return TRUE;
}

// Capture phase lets the gesture see events before the children under the pointer do.
GtkGesture* dragGesture(GtkWidget* widget) {
  GtkGesture* gesture = gtk_gesture_drag_new(widget);
  gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(gesture), FALSE);
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
  return gesture;
}

// Pairs the gesture with type-erased state and its deleter, so one destroy notify serves both
// widget kinds.
struct Attachment {
  GtkGesture* gesture;
  void* data;
  void (*freeData)(void*);
};

void freeAttachment(gpointer p) {
  auto* a = static_cast<Attachment*>(p);
  g_object_unref(a->gesture);
  a->freeData(a->data);
  delete a;
}

}  // namespace

void PennaloScrollBehavior::install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Taking and dropping a class reference makes sure the widget class, and so its realize signal,
  // exists before the lookup.
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  guint realize = g_signal_lookup("realize", GTK_TYPE_WIDGET);
  // Only widgets realized after this line reach the hook.
  g_signal_add_emission_hook(realize, 0, onRealize, nullptr, nullptr);
}

void PennaloScrollBehavior::apply(GtkScrolledWindow* scrolled) {
  // Both the hook and direct calls land here; the marker keeps a second gesture from being
  // attached.
  if (g_object_get_data(G_OBJECT(scrolled), kAttached)) return;
  // A scrolled window takes the keyboard focus itself when nothing inside
  // it can (so the keys scroll it); a screen reader must be able to name
  // that stop. Screens name their own lists; the rest get a plain name.
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(scrolled));
  const gchar* name = accessible ? atk_object_get_name(accessible) : nullptr;
  if (accessible && (name == nullptr || *name == '\0'))
    atk_object_set_name(accessible, kScrollAreaName);
  auto* data = new ScrollDrag{scrolled};
  GtkGesture* gesture = dragGesture(GTK_WIDGET(scrolled));
  g_signal_connect(gesture, "drag-begin", G_CALLBACK(onScrollBegin), data);
  g_signal_connect(gesture, "drag-update", G_CALLBACK(onScrollUpdate), data);
  g_object_set_data_full(
      G_OBJECT(scrolled), kAttached,
      new Attachment{gesture, data, [](void* p) { delete static_cast<ScrollDrag*>(p); }},
      freeAttachment);
}

// No touch check here, unlike the scroll gesture, so touch drags can turn tabs too.
void PennaloScrollBehavior::apply(GtkNotebook* notebook) {
  if (g_object_get_data(G_OBJECT(notebook), kAttached)) return;
  auto* data = new TabSwipe{notebook};
  GtkGesture* gesture = dragGesture(GTK_WIDGET(notebook));
  g_signal_connect(gesture, "drag-begin", G_CALLBACK(onSwipeBegin), data);
  g_signal_connect(gesture, "drag-update", G_CALLBACK(onSwipeUpdate), data);
  g_signal_connect(gesture, "drag-end", G_CALLBACK(onSwipeEnd), data);
  g_object_set_data_full(
      G_OBJECT(notebook), kAttached,
      new Attachment{gesture, data, [](void* p) { delete static_cast<TabSwipe*>(p); }},
      freeAttachment);
}

}  // namespace pennalo
