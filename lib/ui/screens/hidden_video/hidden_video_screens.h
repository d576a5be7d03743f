// The two hidden video pages, reached only from the add-account screen with
// two fixed credential pairs. Each page asks for landscape orientations on
// entry, plays its video from the maker's site (the picture is not shown,
// only a turning progress indicator), closes itself when the player reports
// the playback position zero again (the player rewinds at the end of the
// video) and gives all orientations back when it goes away.
//
// Both are plain pages without a route name: push them with
// Navigator::pushPage. They need the root view's HTTP sessions (the trust of
// the video's address) and use its orientation service when it has one. A player that cannot start
// reports nothing; the page can still be left with the back action.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <string>

#include "async/task.h"
#include "platform/orientation/screen_orientation.h"
#include "platform/video/video_player.h"
#include "toolkit/route.h"

namespace pennalo {

// What both pages share: the player, the orientations and the view. A
// subclass names its end listener and attaches it in its constructor.
class HiddenVideoPage : public Gtk::Box {
 public:
  ~HiddenVideoPage() override;

  // The player; null only after the page has gone.
  platform::VideoPlayer* controller() const { return _controller.get(); }

 protected:
  // Creates the player for `videoUrl` and starts its initialisation (then
  // playback).
  explicit HiddenVideoPage(std::string videoUrl);

  // Adds the end listener to the player (before its initialisation has
  // finished) and asks for landscape without waiting.
  void attachEndListener(std::function<void()> endListener);

  // The end listener's work: at the playback position zero it detaches
  // itself and closes the page; otherwise it does nothing.
  void closeAtPositionZero();

 private:
  async::Task<void> initializeAndPlay();
  async::Task<void> setLandscape();
  async::Task<void> setAllOrientations();

  platform::ScreenOrientation& orientation_;
  std::unique_ptr<platform::VideoPlayer> _controller;
  platform::VideoPlayer::ListenerId endListenerId_ = 0;
  Gtk::Spinner indicator_;
};

class QuarkQuarkEingeloggt final : public HiddenVideoPage {
 public:
  explicit QuarkQuarkEingeloggt(std::string videoUrl);
  void endeListener();
};

class AnselmKorvinEingeloggt final : public HiddenVideoPage {
 public:
  explicit AnselmKorvinEingeloggt(std::string videoUrl);
  // "endelistener" (lower-case l) is the intended spelling.
  void endelistener();
};

// The pages for the build settings' video addresses.
toolkit::Page makeQuarkQuarkEingeloggt();
toolkit::Page makeAnselmKorvinEingeloggt();

}  // namespace pennalo
