/*
 * Makes the avatar view a StateView over MoodleAvatarCubit. For each state the builder returns a
 * centred spinner while downloading, a square drawing of the decoded picture once downloaded, and
 * the account-circle icon otherwise. A download whose bytes fail to decode also falls through to
 * the icon.
 */
#include "ui/widgets/moodle/moodle_avatar_widget.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/spinner.h>

#include "data/state/moodle_avatar/moodle_avatar_cubit.h"
#include "toolkit/controls.h"
#include "toolkit/fixed_square.h"
#include "toolkit/network_image.h"
#include "ui/widgets/dashboard/dashboard_avatar_icon.h"

namespace pennalo {
namespace {

// A drawing area fixed to a square of `size` that paints the pixbuf with toolkit::drawCover over
// its whole allocation.
class AvatarPicture : public toolkit::FixedSquare<Gtk::DrawingArea> {
 public:
  AvatarPicture(int size, Glib::RefPtr<Gdk::Pixbuf> picture)
      : FixedSquare(size), picture_(std::move(picture)) {}

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    toolkit::drawCover(cr, picture_, get_allocated_width(), get_allocated_height());
    return true;
  }

 private:
  Glib::RefPtr<Gdk::Pixbuf> picture_;
};

}  // namespace

MoodleAvatarWidget::MoodleAvatarWidget(MoodleAvatarCubit& avatar, int size)
    : StateView(avatar, [size](const toolkit::StatePtr<MoodleAvatarState>& state) -> Gtk::Widget* {
        if (state->is<MoodleAvatarDownloading>()) {
          auto* spinner = Gtk::make_managed<Gtk::Spinner>();
          spinner->set_halign(Gtk::ALIGN_CENTER);
          spinner->set_valign(Gtk::ALIGN_CENTER);
          // The spinner takes half the avatar's side: for size 48, it is 24 × 24.
          spinner->set_size_request(size / 2, size / 2);
          spinner->start();
          toolkit::setAccessibleName(*spinner, "Profilbild wird geladen");
          return spinner;
        }
        if (state->is<MoodleAvatarDownloaded>()) {
          // Decoded at the size shown (twice it, for a doubled display),
          // not at the picture's own.
          toolkit::DecodeSize shown{2 * size, 2 * size};
          // For size 48 the bytes decode at 96 × 96. A null result (bytes that do not decode)
          // skips this block, so the account icon below is returned instead.
          if (auto picture = toolkit::decodePicture(state->as<MoodleAvatarDownloaded>().avatar,
                                                    nullptr, shown)) {
            auto* view = Gtk::make_managed<AvatarPicture>(size, picture);
            view->set_name("moodle-avatar");
            toolkit::setAccessibleName(*view, "Moodle-Profilbild");
            return view;
          }
        }
        auto* account =
            Gtk::make_managed<DashboardAvatarIcon>(DashboardAvatarIcon::Kind::accountCircle, size);
        account->set_name("account-icon");
        toolkit::setAccessibleName(*account, "Profilbild");
        return account;
      }) {}

}  // namespace pennalo
