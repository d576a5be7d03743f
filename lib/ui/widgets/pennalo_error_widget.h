// PennaloErrorWidget(error, onRetry): the one error box of every screen — a
// rounded box (style class "error-box") holding, in a column as tall as its
// content, a random short title (large label style), the error's
// toClientMessage() (medium label style, centred) and, only when `onRetry`
// is given, a raised button "Erneut versuchen" that runs it.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "data/errors/pennalo_error.h"

namespace pennalo {

class PennaloErrorWidget : public Gtk::EventBox {
 public:
  explicit PennaloErrorWidget(PennaloErrorPtr error, std::function<void()> onRetry = {});

  const PennaloErrorPtr& error() const { return error_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& message() { return message_; }
  // The retry button, or null without `onRetry`.
  Gtk::Button* retryButton() { return retry_; }

  // Draws one of "Menno 😞", "Uff 😐", "Ups 😬", "Hm? 😕" with a new,
  // unseeded random generator (called at every build).
  static std::string _generateTitle();

 private:
  PennaloErrorPtr error_;
  Gtk::Box column_;
  Gtk::Label title_;
  Gtk::Label message_;
  Gtk::Button* retry_ = nullptr;
};

}  // namespace pennalo
