// DashboardAvatarIcon: the two marks the dashboard header shows in its
// avatar circle when there is no Moodle picture, drawn with Cairo at any
// size (the icon theme has neither shape):
//  - accountCircle: a filled circle with a person cut out of it, in the
//    text colour;
//  - offline: a Wi-Fi fan crossed out by a diagonal bar, in the error colour
//    (the account was entered in offline mode).
// The colour comes from the widget's style (style classes text-white and
// text-error are set accordingly).
#pragma once

#include <gtkmm/widget.h>

#include "toolkit/fixed_square.h"

namespace pennalo {

class DashboardAvatarIcon : public toolkit::FixedSquare<> {
 public:
  enum class Kind { accountCircle, offline };

  DashboardAvatarIcon(Kind kind, int size);

  Kind kind() const { return kind_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Kind kind_;
};

}  // namespace pennalo
