// A periodic timer whose ticks arrive only while messages are processed.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/component.h"

namespace ui {

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent& owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  // Enabling a running timer changes nothing; enabling a stopped one starts a new period.
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t ms);

  // Delivered by the widget set from message processing.
  void Fire();

  NotifyEvent OnTimer;

 private:
  std::unique_ptr<WsTimer> ws_;
  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
};

}  // namespace ui
