#include "ui/widgets/pennalo_icon_widget.h"

#include <atkmm/object.h>
#include <gdkmm/frameclock.h>

#include <map>

#include "async/loop.h"
#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"
#include "toolkit/root_view.h"

namespace pennalo {

namespace {

// Longest step the animation takes at once (after a stall, it does not jump).
constexpr double kMaxStep = 0.1;

}  // namespace

std::shared_ptr<const animation::VectorAnimation> PennaloIconWidget::loadAsset(
    const std::filesystem::path& file) {
  static std::map<std::filesystem::path, std::shared_ptr<const animation::VectorAnimation>> cache;
  auto it = cache.find(file);
  if (it != cache.end()) return it->second;
  auto asset = animation::VectorAnimation::load(file);
  cache.emplace(file, asset);
  return asset;
}

PennaloIconWidget::PennaloIconWidget(PennaloIconWidgetController* controller, bool loading,
                                     std::optional<double> progress)
    : state_({controller, loading, progress}), alive_(std::make_shared<bool>(true)) {
  get_style_context()->add_class("pennalo-icon");
  toolkit::setAccessibleName(*this, "Pennalo-Maskottchen");
  if (auto accessible = get_accessible()) accessible->set_role(Atk::ROLE_ANIMATION);
  // Like an asset loaded by the runtime, the animation is ready only after
  // the current turn of the loop.
  async::post([alive = std::weak_ptr<bool>(alive_), this] {
    if (alive.lock()) toolkit::guard([this] { load(); });
  });
}

PennaloIconWidget::~PennaloIconWidget() {
  *alive_ = false;
  // Unmapping (which comes before destruction) has removed the tick
  // callback; a widget destroyed while mapped has it removed here.
  stopTicking();
  state_.dispose();
}

void PennaloIconWidget::load() {
  auto asset = loadAsset(toolkit::assetsPath() / kAsset);
  auto artboard = std::make_unique<animation::Artboard>(asset);
  state_._onInit(*artboard);
  artboard_ = std::move(artboard);
  artboard_->advance(0);
  if (get_mapped()) startTicking();
  queue_draw();
}

void PennaloIconWidget::on_map() {
  Gtk::DrawingArea::on_map();
  startTicking();
}

void PennaloIconWidget::on_unmap() {
  stopTicking();
  Gtk::DrawingArea::on_unmap();
}

void PennaloIconWidget::startTicking() {
  if (tickId_ || !artboard_) return;
  // The time off screen does not count: the animation goes on from where it
  // was left.
  lastFrame_ = 0;
  tickId_ = add_tick_callback(sigc::mem_fun(*this, &PennaloIconWidget::on_tick));
}

void PennaloIconWidget::stopTicking() {
  if (!tickId_) return;
  if (gobj()) remove_tick_callback(tickId_);
  tickId_ = 0;
}

void PennaloIconWidget::update(bool loading, std::optional<double> progress) {
  state_.didUpdateWidget({state_.widget().controller, loading, progress});
  if (auto accessible = get_accessible(); accessible && progress)
    accessible->set_description(std::to_string(long(*progress + 0.5)) + " %");
}

bool PennaloIconWidget::on_tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  gint64 now = clock->get_frame_time();
  double step = lastFrame_ ? std::min(kMaxStep, double(now - lastFrame_) / 1e6) : 0;
  lastFrame_ = now;
  // A state-change callback may end this view; touch nothing after that.
  auto alive = alive_;
  toolkit::guard([&] { artboard_->advance(step); });
  if (!*alive) return false;
  queue_draw();
  return tickId_ != 0;
}

Gtk::SizeRequestMode PennaloIconWidget::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void PennaloIconWidget::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 16;
  natural = kSize;
}

void PennaloIconWidget::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = 16;
  natural = kSize;
}

bool PennaloIconWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (artboard_) artboard_->draw(cr->cobj(), get_allocated_width(), get_allocated_height());
  return true;
}

}  // namespace pennalo
