// Pieces the calendar screens share: the body for each TermineCubit state
// but the downloaded one, the list look, and the rows' text labels.
#pragma once

#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>

#include "data/state/termine/termine_cubit.h"

namespace pennalo::termine_widgets {

// The mascot (loading) for TermineDownloading, the error box without retry
// for TermineDownloadError, the unknown-error box with a retry that starts
// `cubit.download()` for TermineInitial (and any state not expected).
// Null for TermineDownloaded.
Gtk::Widget* bodyForState(const TermineCubit::StatePtr& state, TermineCubit& cubit);

// A label of a list row (ellipsized at the end when it does not fit).
Gtk::Label* rowText(const std::string& text, const char* style);

// A list of rows in the app's look; `content` holds the rows, and the list
// scrolls inside a column limited to the content width of wide windows.
Gtk::ListBox* makeList();
Gtk::Widget* scrollingList(Gtk::ListBox* list);

}  // namespace pennalo::termine_widgets
