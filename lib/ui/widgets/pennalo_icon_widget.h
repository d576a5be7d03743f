// PennaloIconWidget: the animated mascot. With `loading` it is the app's
// loading indicator, with `progress` it shows a percentage (0–100), and with
// a controller it follows a sign-in form (PennaloIconWidgetController).
//
// Its natural size is 180 × 180; in whatever area it gets, the animation is
// scaled to fit inside and centred. The asset
// (<assets>/animations/pennaloanimation, toolkit::assetsPath()) is read
// once per process and loaded from the loop after construction, so values
// set before that (update()) change nothing, as before any first frame. A
// missing or faulty asset is reported through the error boundary and the
// view stays empty.
//
// It asks for frames only while it is on screen (mapped): a mascot on a
// covered page, or in a drawer hidden under the panel, costs nothing.
#pragma once

#include <gtkmm/drawingarea.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/animation/state_machine.h"
#include "ui/widgets/pennalo_icon_widget_controller.h"
#include "ui/widgets/pennalo_icon_widget_state.h"

namespace pennalo {

class PennaloIconWidget : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 180;
  static constexpr const char* kAsset = "animations/pennaloanimation";

  explicit PennaloIconWidget(PennaloIconWidgetController* controller = nullptr,
                             bool loading = false, std::optional<double> progress = std::nullopt);
  ~PennaloIconWidget() override;

  PennaloIconWidgetController* controller() const { return state_.widget().controller; }
  bool loading() const { return state_.widget().loading; }
  std::optional<double> progress() const { return state_.widget().progress; }

  // Rebuilds the view with new values (progress first, then loading).
  void update(bool loading, std::optional<double> progress);

  // For tests and screenshots.
  const PennaloIconWidgetState& state() const { return state_; }
  // Whether it asks the frame clock for frames.
  bool isTicking() const { return tickId_ != 0; }
  const animation::Artboard* artboard() const { return artboard_.get(); }

  // The parsed asset (cached per path).
  static std::shared_ptr<const animation::VectorAnimation> loadAsset(
      const std::filesystem::path& file);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void load();
  void startTicking();
  void stopTicking();
  bool on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  PennaloIconWidgetState state_;
  std::unique_ptr<animation::Artboard> artboard_;
  std::shared_ptr<bool> alive_;
  guint tickId_ = 0;
  gint64 lastFrame_ = 0;
};

}  // namespace pennalo
