/*
 * Builds the card for one day of the substitution plan: a heading with the day name and date, the
 * day's grey notice lines, then a divider and one styled line per substitution. styledEntry builds
 * each line's text and records byte ranges to render bold or red. The constructor turns those
 * ranges into Pango attributes. entryText exposes the same text without styling.
 */
#include "ui/screens/vertretungsplan/vertretungsplan_day_widget.h"

#include <gdkmm/rgba.h>
#include <pangomm/attrlist.h>

#include "platform/dates/date_format.h"
#include "ui/resources/theme_manager.h"

namespace pennalo {

namespace {

// Pango sizes are in Pango units, so the pixel value is multiplied by PANGO_SCALE; an absolute
// size ignores the font scaling the label would otherwise get.
Pango::Attribute absoluteSize(int pixels) {
  return Pango::Attribute::create_attr_size_absolute(pixels * PANGO_SCALE);
}

Gtk::Label* greyLine(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("text-grey");
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  Pango::AttrList attributes;
  auto size = absoluteSize(VertretungsplanDayWidget::kTextSize);
  attributes.insert(size);
  label->set_attributes(attributes);
  return label;
}

// A single space counts as empty, so an entry whose note is " " gets no trailing " | " part.
bool isBlank(const std::string& text) { return text.empty() || text == " "; }

}  // namespace

VertretungsplanDayWidget::Styled VertretungsplanDayWidget::styledEntry(
    const VertretungModel& entry) {
  Styled out;
  // Records each span as byte offsets into the text built so far, which are the indices Pango
  // attributes use. For example, lesson "3", subject "M" and room "101" give "3. Stunde | M | Raum
  // 101", with bold spans [0,1) and [12,13).
  auto append = [&](const std::string& part, std::vector<Span>* style) {
    std::size_t start = out.text.size();
    out.text += part;
    if (style) style->push_back({start, out.text.size()});
  };
  append(entry.stunde, &out.bold);
  append(". Stunde | ", nullptr);
  append(entry.fach, &out.bold);
  append(" |", nullptr);
  // A cancelled lesson shows the red " Entfall" in place of the room. A room of " " or "---" is
  // left out.
  if (entry.entfall) {
    append(" Entfall", &out.red);
  } else if (entry.raum != " " && entry.raum != "---") {
    append(" Raum " + entry.raum, nullptr);
  }
  if (!isBlank(entry.text)) append(" | " + entry.text, nullptr);
  return out;
}

std::string VertretungsplanDayWidget::entryText(const VertretungModel& entry) {
  return styledEntry(entry).text;
}

VertretungsplanDayWidget::VertretungsplanDayWidget(VertretungsTagModel tag)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6), tag_(std::move(tag)) {
  get_style_context()->add_class("vertretungsplan-day");

  heading_ =
      Gtk::make_managed<Gtk::Label>(tag_.tagName + " " + formatDate(tag_.datum, "dd.MM.yyyy"));
  heading_->get_style_context()->add_class("label-large");
  heading_->get_style_context()->add_class("font-inter-bold");
  heading_->set_xalign(0);
  heading_->set_line_wrap(true);
  pack_start(*heading_, Gtk::PACK_SHRINK);

  for (const std::string& line : tag_.text) pack_start(*greyLine(line), Gtk::PACK_SHRINK);

  // The red is read from the theme's error colour once per day card and reused for every entry.
  const std::string red = ThemeManager::generateTheme().colorScheme.error.toHex();
  const Gdk::RGBA redColour(red);
  for (const VertretungModel& entry : tag_.vertretungen) {
    // The divider: a hairline in the card colour (the theme draws GTK's own
    // separators invisibly on the dark page).
    auto* divider = Gtk::make_managed<Gtk::Box>();
    divider->set_size_request(-1, 1);
    divider->get_style_context()->add_class("bg-secondary");
    pack_start(*divider, Gtk::PACK_SHRINK);
    Styled styled = styledEntry(entry);
    auto* line = Gtk::make_managed<Gtk::Label>(styled.text);
    // Inter has a real bold face for the lesson and the subject.
    line->get_style_context()->add_class("font-inter");
    line->set_xalign(0);
    line->set_line_wrap(true);
    line->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    line->set_selectable(false);
    Pango::AttrList attributes;
    auto size = absoluteSize(kTextSize);
    attributes.insert(size);
    for (const Span& span : styled.bold) {
      auto bold = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
      bold.set_start_index(static_cast<unsigned>(span.start));
      bold.set_end_index(static_cast<unsigned>(span.end));
      attributes.insert(bold);
    }
    for (const Span& span : styled.red) {
      // Pango takes the colour as 16-bit channels, which is what the _u getters of Gdk::RGBA
      // return.
      auto colour = Pango::Attribute::create_attr_foreground(
          redColour.get_red_u(), redColour.get_green_u(), redColour.get_blue_u());
      colour.set_start_index(static_cast<unsigned>(span.start));
      colour.set_end_index(static_cast<unsigned>(span.end));
      attributes.insert(colour);
    }
    line->set_attributes(attributes);
    entryLines_.push_back(line);
    pack_start(*line, Gtk::PACK_SHRINK);
  }

  // A day with no substitutions still shows a line, so the card is never just a heading.
  if (tag_.vertretungen.empty())
    pack_start(*greyLine("Keine Vertretung für diesen Tag"), Gtk::PACK_SHRINK);
  show_all_children();
}

}  // namespace pennalo
