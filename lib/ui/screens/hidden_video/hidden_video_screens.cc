#include "ui/screens/hidden_video/hidden_video_screens.h"

#include <span>
#include <utility>
#include <vector>

#include "constants/build_config.h"
#include "platform/http/sessions.h"
#include "platform/orientation/screen_orientation.h"
#include "toolkit/controls.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"

namespace pennalo {
namespace {

using platform::DeviceOrientation;

// The app's orientation service, or one that changes nothing when the page
// is shown without it.
platform::ScreenOrientation& orientationService() {
  if (toolkit::hasRootView() &&
      toolkit::rootView().services().provides<platform::ScreenOrientation>())
    return toolkit::service<platform::ScreenOrientation>();
  return platform::fixedOrientation();
}

}  // namespace

HiddenVideoPage::HiddenVideoPage(std::string videoUrl)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), orientation_(orientationService()) {
  // The media framework opens its own connections; platform/http decides
  // their trust (the pinned certificate on the Pennalo server's host and
  // port, so a TLS session it resumes there is as pinned as the API's).
  auto trust = toolkit::service<http::Sessions>().trustFor(videoUrl);
  _controller = std::make_unique<platform::VideoPlayer>(std::move(videoUrl), std::move(trust));
  async::startWithoutWaiting(initializeAndPlay());

  indicator_.set_size_request(36, 36);
  indicator_.set_halign(Gtk::ALIGN_CENTER);
  indicator_.set_valign(Gtk::ALIGN_CENTER);
  indicator_.set_vexpand(true);
  toolkit::setAccessibleName(indicator_, "Video");
  indicator_.start();
  pack_start(indicator_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

HiddenVideoPage::~HiddenVideoPage() {
  _controller.reset();
  async::startWithoutWaiting(setAllOrientations());
}

void HiddenVideoPage::attachEndListener(std::function<void()> endListener) {
  endListenerId_ = _controller->addListener(std::move(endListener));
  async::startWithoutWaiting(setLandscape());
}

async::Task<void> HiddenVideoPage::initializeAndPlay() {
  platform::VideoPlayer* player = _controller.get();
  try {
    co_await player->initialize();
  } catch (const platform::VideoPlayerError&) {
    // Nothing is reported: the indicator keeps turning until the student
    // leaves the page. A player released with its page ends here too, so
    // past this point the page still exists.
    co_return;
  }
  co_await player->play();
  queue_draw();
}

void HiddenVideoPage::closeAtPositionZero() {
  if (_controller->position() != std::chrono::milliseconds(0)) return;
  _controller->removeListener(endListenerId_);
  if (toolkit::hasRootView() && toolkit::navigator().currentPage() == this)
    toolkit::navigator().pop();
}

async::Task<void> HiddenVideoPage::setLandscape() {
  std::vector<DeviceOrientation> landscape{DeviceOrientation::landscapeLeft,
                                           DeviceOrientation::landscapeRight};
  co_await orientation_.setPreferredOrientations(std::move(landscape));
}

async::Task<void> HiddenVideoPage::setAllOrientations() {
  // GCC 12 cannot take a braced list inside a co_await expression.
  std::vector<DeviceOrientation> all{
      DeviceOrientation::portraitUp, DeviceOrientation::landscapeLeft,
      DeviceOrientation::portraitDown, DeviceOrientation::landscapeRight};
  co_await orientation_.setPreferredOrientations(std::move(all));
}

QuarkQuarkEingeloggt::QuarkQuarkEingeloggt(std::string videoUrl)
    : HiddenVideoPage(std::move(videoUrl)) {
  attachEndListener([this] { endeListener(); });
}

void QuarkQuarkEingeloggt::endeListener() { closeAtPositionZero(); }

AnselmKorvinEingeloggt::AnselmKorvinEingeloggt(std::string videoUrl)
    : HiddenVideoPage(std::move(videoUrl)) {
  attachEndListener([this] { endelistener(); });
}

void AnselmKorvinEingeloggt::endelistener() { closeAtPositionZero(); }

toolkit::Page makeQuarkQuarkEingeloggt() {
  return toolkit::makePage<QuarkQuarkEingeloggt>(build_config::kQuarkQuarkVideoUrl);
}

toolkit::Page makeAnselmKorvinEingeloggt() {
  return toolkit::makePage<AnselmKorvinEingeloggt>(build_config::kAnselmKorvinVideoUrl);
}

}  // namespace pennalo
