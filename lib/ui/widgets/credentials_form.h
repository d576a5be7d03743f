// CredentialsForm: the form block of the pages on which the student enters
// the password of another service (Untis, Moodle) for the account's own user
// name. From top to bottom: the read-only user name "Username" (not
// focusable), the hidden password "Passwort", the error line, an optional
// note, and the button row — "Speichern", or a spinner "Wird gespeichert"
// while the form is being sent.
//
// The page owns the holder: it passes every password change on
// (`onPasswordChanged`), sends the form (`onSubmit`), and shows its holder's
// states with setUsername() and show(). Enter in the password sends the form
// when `canSubmit` says "Speichern" could be pressed.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pennalo {

struct CredentialsFormOptions {
  std::function<void(const std::string& password)> onPasswordChanged;
  std::function<void()> onSubmit;
  std::function<bool()> canSubmit;
  // Shown between the error line and the button row; empty: none.
  std::string note;
  // A theme colour name ("moodle"): the fields get "<accent>-field", the
  // spinner "text-<accent>", the button "bg-<accent>". Empty: the theme's
  // own colours.
  std::string accent;
};

// What the form shows of its holder's state.
struct CredentialsFormStatus {
  bool submitting = false;
  bool submittable = false;          // "Speichern" can be pressed
  std::optional<std::string> error;  // the error line (set after a failure)
};

// The form's view of a holder state, for holders whose states are
// `Submitting`, `Failed` (with an `error` that may be null) and `Changed`
// (with `submittable`). "Speichern" can be pressed after a failure and while
// the form is submittable.
template <class Submitting, class Failed, class Changed, class StatePtr>
CredentialsFormStatus credentialsFormStatus(const StatePtr& state) {
  CredentialsFormStatus shown;
  shown.submitting = state->template is<Submitting>();
  shown.submittable = state->template is<Failed>() ||
                      (state->template is<Changed>() && state->template as<Changed>().submittable);
  if (state->template is<Failed>()) {
    const auto& error = state->template as<Failed>().error;
    shown.error = error ? error->toClientMessage() : "";
  }
  return shown;
}

class CredentialsForm : public Gtk::Box {
 public:
  explicit CredentialsForm(CredentialsFormOptions options);
  ~CredentialsForm() override;

  Gtk::Entry& usernameField() { return username_; }
  Gtk::Entry& passwordField() { return password_; }
  // The error text (empty while there is none).
  Gtk::Box& errorLine() { return errorLine_; }
  // The button "Speichern", or the spinner while sending.
  Gtk::Box& buttonArea() { return buttonArea_; }

  void setUsername(const std::string& username) { username_.set_text(username); }
  void show(const CredentialsFormStatus& status);

 private:
  void accent(Gtk::Widget& widget, const std::string& style) const;

  CredentialsFormOptions options_;
  Gtk::Entry username_;
  Gtk::Entry password_;
  Gtk::Box errorLine_;
  Gtk::Box buttonArea_;
  std::vector<sigc::connection> connections_;
};

}  // namespace pennalo
