// MoodlePicture: a course thumbnail, the fixed Moodle picture or the contact
// picture, fetched through the app's HTTP sessions (the caller's `fetch`,
// which must use the pinned session for the Pennalo server's host) and shown
// by the toolkit's NetworkImage: scaled to cover the view, optionally
// blurred.
//
// While it loads, the mascot stands in: in its loading form while the
// expected total is unknown, otherwise showing the bytes loaded ÷ total ×
// 100. A failed fetch (transport error, a status other than 200, data that
// does not decode) leaves the mascot's loading form for good; nothing is
// reported, a missing picture is no fault. Destroying the view stops the
// fetch from touching it.
#pragma once

#include "toolkit/network_image.h"

namespace pennalo {

class PennaloIconWidget;

class MoodlePicture : public toolkit::NetworkImage {
 public:
  // The view asks for `width` × `height`.
  MoodlePicture(Fetch fetch, int width, int height, double blurSigma);

  // The mascot while loading (null once the picture is shown).
  PennaloIconWidget* placeholder() const;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  int width_, height_;
};

}  // namespace pennalo
