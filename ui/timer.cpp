/*
 * Keeps the timer's enabled flag and interval and passes every change to the back end that the
 * widget set creates at construction.
 */
#include "ui/timer.h"

namespace ui {

TTimer::TTimer(TComponent& owner) : TComponent(owner), ws_(Widgets().CreateTimer(*this)) {
  ws_->SetTimer(enabled_, interval_);
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
  // An unchanged value returns early, so setting it again does not restart the running period.
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  ws_->SetTimer(enabled_, interval_);
}

void TTimer::SetInterval(std::uint32_t ms) {
  if (ms == interval_)
    return;
  interval_ = ms;
  ws_->SetTimer(enabled_, interval_);
}

void TTimer::Fire() {
  // A tick still pending when the timer was disabled is dropped here.
  if (enabled_ && OnTimer)
    OnTimer(*this);
}

}  // namespace ui
