// StundenplanStundeWidget: one lesson of the timetable as a list row on the
// theme's on-background colour —
//  - leading: the lesson number, beside it the start above the end ("HH:mm");
//  - title (follows FaecherCubit): the subject's short name in Inter-Medium
//    at 17 px, followed by "| ENTFALL" in red and bold when the paired
//    substitution entry cancels the lesson; "(Unbekannt)" while the
//    subjects are not loaded;
//  - subtitle (follows TeacherCubit): the teacher's last name, or
//    "Unbekannte Lehrkraft";
//  - trailing (follows RoomCubit): the room's short name ("Unbekannter Raum"
//    while the rooms are not loaded); when the paired entry names a room,
//    the room change instead: the old room crossed by ArrowPainter, a gap of
//    2 pixels and the entry's room.
//
// The pairing (searchVertretung) is looked up whenever the title or the room
// is built, from the current states of UserCubit and VertretungsplanCubit.
// The row is focusable and its accessible name reads the whole lesson.
// The holders are read from the root view and must outlive the row.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/listboxrow.h>

#include <optional>
#include <string>

#include "data/pennalomodels/schulstunde_model.h"
#include "data/pennalomodels/vertretung_model.h"

namespace pennalo {

class FaecherCubit;
class TeacherCubit;
class RoomCubit;

// The substitution entry that concerns `lesson`, from the current states of
// the root view's UserCubit and VertretungsplanCubit; none when there is none.
std::optional<VertretungModel> searchVertretung(const SchulstundeModel& lesson);

class StundenplanStundeWidget : public Gtk::ListBoxRow {
 public:
  // Appended to the room name where the row needs the room's width plus
  // some space (the room change).
  static constexpr const char* kPadding = "      ";

  explicit StundenplanStundeWidget(SchulstundeModel stunde);

  const SchulstundeModel& stunde() const { return stunde_; }
  // "UnterrichtModel(<id>)": the row's tag.
  std::string tag() const;

  // The parts as shown now (for tests): the title texts, the subtitle, and
  // the room texts (one text, or old and new room of a room change).
  std::string titleText() const;
  bool showsEntfall() const;
  std::string subtitleText() const;
  std::string roomText() const;
  std::optional<std::string> newRoomText() const;

 private:
  Gtk::Widget* buildTitle();
  Gtk::Widget* buildSubtitle();
  Gtk::Widget* buildRoom();
  void updateAccessibleName();

  SchulstundeModel stunde_;
  FaecherCubit& faecherCubit_;
  TeacherCubit& teacherCubit_;
  RoomCubit& roomCubit_;
  Gtk::Box row_;
  std::string title_, subtitle_, room_;
  bool entfall_ = false;
  std::optional<std::string> newRoom_;
};

}  // namespace pennalo
