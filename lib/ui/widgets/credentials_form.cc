/*
 * Builds the form's fields once and afterwards swaps only the contents of the error line and the
 * button row in show(). Password edits, Enter in the password field and the "Speichern" button
 * call the callbacks in the options. The constructor ends with an empty status, so the form starts
 * with no error and a "Speichern" button that cannot be pressed. accent() turns style templates
 * containing '%' into the theme class names.
 */
#include "ui/widgets/credentials_form.h"

#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/focus.h"

namespace pennalo {

namespace {

// Running text of the form, left-aligned.
Gtk::Label* text(const std::string& content, const char* style, bool centred) {
  auto* label = toolkit::paragraph(content, {style}, 40);
  // Centred text keeps the paragraph's own alignment; other text is justified and aligned to the
  // left edge.
  if (!centred) {
    label->set_justify(Gtk::JUSTIFY_LEFT);
    label->set_xalign(0);
  }
  return label;
}

void replaceContent(Gtk::Box& box, Gtk::Widget* content) {
  // Every old child is removed. A null content leaves the box empty; new content is shown
  // explicitly because it is added after the form was first shown.
  for (Gtk::Widget* child : box.get_children()) box.remove(*child);
  if (content == nullptr) return;
  box.pack_start(*content, Gtk::PACK_EXPAND_WIDGET);
  content->show_all();
}

}  // namespace

CredentialsForm::CredentialsForm(CredentialsFormOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14),
      options_(std::move(options)),
      errorLine_(Gtk::ORIENTATION_VERTICAL),
      buttonArea_(Gtk::ORIENTATION_VERTICAL) {
  username_.set_placeholder_text("Username");
  username_.set_icon_from_icon_name("avatar-default-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  // The user name is never typed in; setUsername fills it.
  username_.set_editable(false);
  username_.set_can_focus(false);
  accent(username_, "%-field");
  toolkit::setAccessibleName(username_, "Username");
  pack_start(username_, Gtk::PACK_SHRINK);

  password_.set_placeholder_text("Passwort");
  password_.set_icon_from_icon_name("system-lock-screen-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  password_.set_visibility(false);
  password_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
  accent(password_, "%-field");
  toolkit::setAccessibleName(password_, "Passwort");
  // The connection is kept, so the destructor can cut it before the options go away.
  connections_.push_back(password_.signal_changed().connect(toolkit::guarded([this] {
    if (options_.onPasswordChanged) options_.onPasswordChanged(password_.get_text());
  })));
  pack_start(password_, Gtk::PACK_SHRINK);

  pack_start(errorLine_, Gtk::PACK_SHRINK);
  if (!options_.note.empty())
    pack_start(*text(options_.note, "label-small", true), Gtk::PACK_SHRINK);
  pack_start(buttonArea_, Gtk::PACK_SHRINK);

  toolkit::submitOnEnter({&password_}, [this] {
    // Enter submits only when `canSubmit` is set and returns true.
    if (options_.canSubmit && options_.canSubmit()) options_.onSubmit();
  });
  show({});
}

CredentialsForm::~CredentialsForm() {
  for (auto& connection : connections_) connection.disconnect();
}

void CredentialsForm::show(const CredentialsFormStatus& status) {
  // A failure without an error object still gets a line, with empty text.
  replaceContent(errorLine_, status.error ? text(*status.error, "text-error", false) : nullptr);
  if (status.submitting) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    accent(*spinner, "text-%");
    spinner->set_size_request(32, 32);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->start();
    toolkit::setAccessibleName(*spinner, "Wird gespeichert");
    replaceContent(buttonArea_, spinner);
    return;
  }
  // The button calls `onSubmit` without asking `canSubmit`; its sensitivity keeps it from being
  // pressed.
  auto* button = toolkit::raisedButton("Speichern", [this] { options_.onSubmit(); });
  accent(*button, "bg-%");
  button->set_hexpand(true);
  button->set_sensitive(status.submittable);
  replaceContent(buttonArea_, button);
}

void CredentialsForm::accent(Gtk::Widget& widget, const std::string& style) const {
  if (options_.accent.empty()) return;
  std::string name = style;
  // Only the first '%' is replaced: "bg-%" with accent "moodle" gives "bg-moodle".
  name.replace(name.find('%'), 1, options_.accent);
  widget.get_style_context()->add_class(name);
}

}  // namespace pennalo
