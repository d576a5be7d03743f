/*
 * Builds one timetable row, a list row for a single lesson. The number and the start and end times
 * are fixed at construction. Subject, teacher and room each sit in their own StateView on
 * FaecherCubit, TeacherCubit and RoomCubit, and are built from that holder's current state. The
 * title and room builders also look the lesson up in the substitution plan to mark a cancellation
 * or a room change. Each builder stores what it shows in a member and then rebuilds the accessible
 * name from all of them. The accessors return those same members.
 */
#include "ui/screens/stundenplan/stundenplan_stunde_widget.h"

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <pangomm/attrlist.h>

#include "data/extensions/reference_lookup.h"
#include "data/extensions/schulstunde_extension.h"
#include "data/state/faecher/faecher_cubit.h"
#include "data/state/room/room_cubit.h"
#include "data/state/teacher/teacher_cubit.h"
#include "data/state/user/user_cubit.h"
#include "data/state/vertretungsplan/vertretungsplan_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/root_view.h"
#include "toolkit/state_view.h"
#include "ui/custom_painter/arrow_painter.h"

namespace pennalo {

namespace {

// A start-aligned label.
Gtk::Label* label(const std::string& text, std::initializer_list<const char*> classes) {
  auto* l = toolkit::label(text, classes);
  l->set_xalign(0);
  return l;
}

// Inter-Medium at 17 pixels (the size has no theme class of its own).
void subjectFont(Gtk::Label& l) {
  Pango::AttrList attributes;
  auto family = Pango::Attribute::create_attr_family("Inter-Medium");
  // create_attr_size_absolute takes device units times PANGO_SCALE, so the text is 17 pixels
  // whatever the label's theme size.
  auto size = Pango::Attribute::create_attr_size_absolute(17 * PANGO_SCALE);
  attributes.insert(family);
  attributes.insert(size);
  l.set_attributes(attributes);
}

}  // namespace

// The three holders are read from the root view when the row is made and are kept by reference.
StundenplanStundeWidget::StundenplanStundeWidget(SchulstundeModel stunde)
    : stunde_(std::move(stunde)),
      faecherCubit_(toolkit::read<FaecherCubit>()),
      teacherCubit_(toolkit::read<TeacherCubit>()),
      roomCubit_(toolkit::read<RoomCubit>()),
      row_(Gtk::ORIENTATION_HORIZONTAL, 16) {
  get_style_context()->add_class("bg-primary");
  get_style_context()->add_class("lesson-row");
  set_activatable(false);
  set_selectable(false);
  set_can_focus(true);
  // The widget name carries the lesson id; for example, id 42 gives "UnterrichtModel(42)".
  set_name(tag());
  row_.set_margin_start(16);
  row_.set_margin_end(16);
  row_.set_margin_top(8);
  row_.set_margin_bottom(8);

  // Leading: number, then start over end.
  auto* leading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  // Fixed widths keep the subjects of all rows in one column.
  auto* number = label(std::to_string(stunde_.schulStunde), {"label-large"});
  number->set_valign(Gtk::ALIGN_CENTER);
  number->set_width_chars(2);
  number->set_xalign(0.5);
  leading->pack_start(*number, Gtk::PACK_SHRINK);
  auto* times = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  times->set_valign(Gtk::ALIGN_CENTER);
  for (const std::string& time : {stunde_.stundeBeginn(), stunde_.stundeEnde()}) {
    auto* text = label(time, {"label-small"});
    text->set_width_chars(5);
    times->pack_start(*text, Gtk::PACK_SHRINK);
  }
  leading->pack_start(*times, Gtk::PACK_SHRINK);
  row_.pack_start(*leading, Gtk::PACK_SHRINK);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  middle->set_valign(Gtk::ALIGN_CENTER);
  // The views pass a state to their lambdas, but the builders ignore it and read the holder's
  // state() themselves.
  middle->pack_start(*Gtk::make_managed<toolkit::StateView<FaecherState>>(
                         faecherCubit_, [this](const auto&) { return buildTitle(); }),
                     Gtk::PACK_SHRINK);
  middle->pack_start(*Gtk::make_managed<toolkit::StateView<TeacherState>>(
                         teacherCubit_, [this](const auto&) { return buildSubtitle(); }),
                     Gtk::PACK_SHRINK);
  row_.pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);

  auto* trailing = Gtk::make_managed<toolkit::StateView<RoomState>>(
      roomCubit_, [this](const auto&) { return buildRoom(); });
  trailing->set_valign(Gtk::ALIGN_CENTER);
  row_.pack_start(*trailing, Gtk::PACK_SHRINK);

  add(row_);
  show_all_children();
}

std::string StundenplanStundeWidget::tag() const {
  return "UnterrichtModel(" + std::to_string(stunde_.id) + ")";
}

Gtk::Widget* StundenplanStundeWidget::buildTitle() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  const auto& state = faecherCubit_.state();
  entfall_ = false;
  if (state->is<FaecherLoaded>()) {
    title_ = findSubject(state->as<FaecherLoaded>().list, stunde_.subjectID).name;
    auto* name = label(title_, {"text-white"});
    subjectFont(*name);
    box->pack_start(*name, Gtk::PACK_SHRINK);
    // The substitution plan is read, not watched, so ENTFALL changes only when a new FaecherCubit
    // state rebuilds this title.
    auto entry = searchVertretung(stunde_);
    if (entry && entry->entfall) {
      entfall_ = true;
      box->pack_start(*label("| ENTFALL", {"text-error", "font-inter-bold"}), Gtk::PACK_SHRINK);
    }
  } else {
    // While subjects are not loaded no substitution is checked, so ENTFALL appears only with a
    // loaded subject list.
    title_ = "(Unbekannt)";
    auto* name = label(title_, {"text-white"});
    subjectFont(*name);
    box->pack_start(*name, Gtk::PACK_SHRINK);
  }
  updateAccessibleName();
  return box;
}

Gtk::Widget* StundenplanStundeWidget::buildSubtitle() {
  const auto& state = teacherCubit_.state();
  subtitle_ = state->is<TeacherLoaded>()
                  ? findTeacher(state->as<TeacherLoaded>().list, stunde_.teacherID).lastName
                  : "Unbekannte Lehrkraft";
  updateAccessibleName();
  return label(subtitle_, {"label-small"});
}

Gtk::Widget* StundenplanStundeWidget::buildRoom() {
  const auto& state = roomCubit_.state();
  room_ = state->is<RoomLoaded>() ? findRoom(state->as<RoomLoaded>().list, stunde_.roomID).name
                                  : "Unbekannter Raum";
  auto entry = searchVertretung(stunde_);
  // With no substitution entry, or an entry without a room, the room is shown plainly. newRoom_ is
  // cleared so that an earlier change does not stay in the accessible name.
  if (!entry || entry->raum.empty()) {
    newRoom_.reset();
    updateAccessibleName();
    auto* text = label(room_, {"label-medium"});
    text->set_xalign(1);
    return text;
  }

  newRoom_ = entry->raum;
  // The old room with the arrow across it: the invisible copy with the
  // padding gives the area its width, the arrow is painted over it.
  auto* crossed = Gtk::make_managed<Gtk::Overlay>();
  auto* sizing = label(room_ + kPadding, {"label-medium"});
  sizing->set_opacity(0);
  crossed->add(*sizing);
  auto* old = label(room_, {"label-medium"});
  old->set_halign(Gtk::ALIGN_START);
  crossed->add_overlay(*old);
  auto* arrow = Gtk::make_managed<ArrowPainter>();
  crossed->add_overlay(*arrow);
  // The arrow lets pointer input through to the labels under it.
  crossed->set_overlay_pass_through(*arrow, true);

  auto* change = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  change->pack_start(*crossed, Gtk::PACK_SHRINK);
  change->pack_start(*label(*newRoom_, {"label-medium"}), Gtk::PACK_SHRINK);
  updateAccessibleName();
  return change;
}

void StundenplanStundeWidget::updateAccessibleName() {
  // Example: lesson 3, title "Mathe", no teacher built yet, room "A1" moved to "B2" gives "3.
  // Stunde, <Beginn> bis <Ende>: Mathe, Raum A1, Raumänderung nach B2".
  std::string name = std::to_string(stunde_.schulStunde) + ". Stunde, " + stunde_.stundeBeginn() +
                     " bis " + stunde_.stundeEnde() + ": " + title_;
  if (entfall_) name += ", ENTFALL";
  // Teacher and room are left out while their builders have not yet run and their members are
  // still empty.
  if (!subtitle_.empty()) name += ", " + subtitle_;
  if (!room_.empty()) {
    name += ", Raum " + room_;
    // A room change is named only together with a room.
    if (newRoom_) name += ", Raumänderung nach " + *newRoom_;
  }
  toolkit::setAccessibleName(*this, name);
}

// Each accessor returns the text its builder stored last, which is what the row shows now.
std::string StundenplanStundeWidget::titleText() const { return title_; }
bool StundenplanStundeWidget::showsEntfall() const { return entfall_; }
std::string StundenplanStundeWidget::subtitleText() const { return subtitle_; }
std::string StundenplanStundeWidget::roomText() const { return room_; }
std::optional<std::string> StundenplanStundeWidget::newRoomText() const { return newRoom_; }

// The user and substitution states are read from the root view on each call, so the result
// reflects them at that moment.
std::optional<VertretungModel> searchVertretung(const SchulstundeModel& lesson) {
  return searchVertretung(lesson, *toolkit::read<UserCubit>().state(),
                          *toolkit::read<VertretungsplanCubit>().state());
}

}  // namespace pennalo
