#include "ui/screens/hidden_video/hidden_video_screens.h"

#include <span>
#include <utility>
#include <vector>

#include "constants/build_config.h"
#include "constants/quendrel_certificate.h"
#include "platform/http/http_session.h"
#include "platform/orientation/screen_orientation.h"
#include "toolkit/controls.h"
#include "toolkit/navigator.h"
#include "toolkit/root_view.h"

namespace pennalo {
namespace {

using platform::DeviceOrientation;

// The Pennalo server's host is only ever trusted through the pinned
// certificate, also when the maker's videos are served from it; any other
// host gets the ordinary trust.
http::TrustStore trustFor(const std::string& videoUrl) {
  auto video = http::originOf(videoUrl);
  auto server = http::originOf(build_config::kServerBaseUrl);
  if (video && server && video->host == server->host && video->port == server->port)
    return http::TrustStore::pinned(quendrelCertificate());
  return http::TrustStore::systemWith(extraCaCertificate());
}

}  // namespace

HiddenVideoPage::HiddenVideoPage(std::string videoUrl) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  auto trust = trustFor(videoUrl);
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
  co_await platform::screenOrientation().setPreferredOrientations(std::move(landscape));
}

async::Task<void> HiddenVideoPage::setAllOrientations() {
  // GCC 12 cannot take a braced list inside a co_await expression.
  std::vector<DeviceOrientation> all{
      DeviceOrientation::portraitUp, DeviceOrientation::landscapeLeft,
      DeviceOrientation::portraitDown, DeviceOrientation::landscapeRight};
  co_await platform::screenOrientation().setPreferredOrientations(std::move(all));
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
