/*
 * Splits time into turns, one per text, each lasting 40 ms per character plus the 1 s hold; the
 * schedule maps any elapsed time onto a turn and a position in it. The widget only reads the
 * clock, sets its label and arms a one-shot timeout for the next change. Mapping resumes from the
 * stored position and unmapping freezes it there.
 */
#include "ui/widgets/typing_text_widget.h"

#include <glib.h>

#include <algorithm>

#include "toolkit/controls.h"
#include "toolkit/error_boundary.h"

namespace pennalo {

using std::chrono::milliseconds;

TypingSchedule::TypingSchedule(std::vector<std::string> texts) : texts_(std::move(texts)) {
  for (const auto& text : texts_) {
    // Lengths count UTF-8 characters; a string that is not valid UTF-8 is counted in bytes.
    long length = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)
                      ? g_utf8_strlen(text.data(), static_cast<gssize>(text.size()))
                      : static_cast<long>(text.size());
    lengths_.push_back(length);
  }
  for (std::size_t i = 0; i < texts_.size(); ++i) cycle_ += turnLength(i);
}

milliseconds TypingSchedule::turnLength(std::size_t index) const {
  return kCharacterDuration * lengths_[index] + kHoldDuration;
}

std::pair<std::size_t, milliseconds> TypingSchedule::turnAt(milliseconds elapsed) const {
  // Negative times count as the start; otherwise time wraps around the cycle. Example: texts "Hi"
  // and "Hallo" give turns of 1080 and 1200 ms and a cycle of 2280 ms, and 1180 ms lands 100 ms
  // into the second turn.
  milliseconds into = elapsed.count() < 0 ? milliseconds(0) : elapsed % cycle_;
  std::size_t index = 0;
  while (into >= turnLength(index)) {
    into -= turnLength(index);
    ++index;
  }
  return {index, into};
}

std::string TypingSchedule::textAt(milliseconds elapsed) const {
  if (texts_.empty()) return {};
  auto [index, into] = turnAt(elapsed);
  // Continuing the example, 100 ms at 40 ms per character shows 2 characters, "Ha".
  long shown = std::min(lengths_[index], static_cast<long>(into / kCharacterDuration));
  const std::string& text = texts_[index];
  if (shown >= lengths_[index]) return text;
  const char* end = g_utf8_offset_to_pointer(text.c_str(), shown);
  return std::string(text.c_str(), static_cast<std::size_t>(end - text.c_str()));
}

milliseconds TypingSchedule::untilNextChange(milliseconds elapsed) const {
  if (texts_.empty()) return cycle_ + kHoldDuration;
  auto [index, into] = turnAt(elapsed);
  milliseconds typing = kCharacterDuration * lengths_[index];
  // While typing, wait for the next 40 ms step (at 100 ms into the turn that is 20 ms); during the
  // hold, wait for the turn's end.
  if (into < typing) return kCharacterDuration - into % kCharacterDuration;
  return turnLength(index) - into;
}

namespace {

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

}  // namespace

TypingTextWidget::TypingTextWidget(std::vector<std::string> texts, const Clock& clock)
    : schedule_(std::move(texts)), clock_(clock), start_(clock.now()) {
  toolkit::setAccessibleName(*this, joined(schedule_.texts()));
  set_xalign(0);
  set_text(schedule_.textAt(milliseconds(0)));
}

TypingTextWidget::~TypingTextWidget() { timer_.disconnect(); }

milliseconds TypingTextWidget::elapsed() const {
  if (!running_) return stoppedAt_;
  return std::chrono::duration_cast<milliseconds>(clock_.now().difference(start_));
}

void TypingTextWidget::update() {
  milliseconds at = elapsed();
  std::string text = schedule_.textAt(at);
  if (get_text() != text) set_text(text);
  if (running_) schedule(schedule_.untilNextChange(at));
}

void TypingTextWidget::schedule(milliseconds delay) {
  timer_.disconnect();
  timer_ = Glib::signal_timeout().connect(
      [this] {
        // The timer is spent; update() sets the next one.
        timer_.disconnect();
        toolkit::guard([this] { update(); });
        return false;
      },
      static_cast<unsigned>(std::max<milliseconds::rep>(1, delay.count())));
}

void TypingTextWidget::on_map() {
  Gtk::Label::on_map();
  // Go on from where it stood.
  start_ = clock_.now().subtract(std::chrono::duration_cast<Duration>(stoppedAt_));
  running_ = true;
  update();
}

void TypingTextWidget::on_unmap() {
  // Read before running_ is cleared, since elapsed only consults the clock while running.
  stoppedAt_ = elapsed();
  running_ = false;
  timer_.disconnect();
  Gtk::Label::on_unmap();
}

}  // namespace pennalo
