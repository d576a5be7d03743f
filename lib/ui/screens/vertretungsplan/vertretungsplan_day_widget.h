// VertretungsplanDayWidget: one day of the substitution plan, a column of
//  1. a heading across the full width, aligned to the start: the day's
//     name, a blank and its date as "dd.MM.yyyy";
//  2. each announcement line of the day, centred, grey, size 14;
//  3. for each entry in the day's order a divider and one rich text line of
//     size 14: the lesson in bold, ". Stunde | ", the subject in bold, " |",
//     then " Entfall" in red for a cancelled lesson, or " Raum " and the
//     room unless the room is " " or "---"; then " | " and the remark unless
//     it is empty or " ";
//  4. for a day without entries "Keine Vertretung für diesen Tag" in grey.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>
#include <vector>

#include "data/pennalomodels/vertretung_model.h"

namespace pennalo {

class VertretungsplanDayWidget : public Gtk::Box {
 public:
  static constexpr int kTextSize = 14;

  explicit VertretungsplanDayWidget(VertretungsTagModel tag);

  const VertretungsTagModel& tag() const { return tag_; }
  Gtk::Label& heading() { return *heading_; }
  // The entry lines, in order (their plain text is the line as read).
  const std::vector<Gtk::Label*>& entryLines() const { return entryLines_; }

  // The plain text of an entry's line ("10. Stunde | M | Entfall | ...").
  static std::string entryText(const VertretungModel& entry);
  // Byte ranges of the entry's line set in bold, and the one set in red.
  struct Span {
    std::size_t start, end;
  };
  struct Styled {
    std::string text;
    std::vector<Span> bold;
    std::vector<Span> red;
  };
  static Styled styledEntry(const VertretungModel& entry);

 private:
  VertretungsTagModel tag_;
  Gtk::Label* heading_ = nullptr;
  std::vector<Gtk::Label*> entryLines_;
};

}  // namespace pennalo
