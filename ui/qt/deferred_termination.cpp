/*
 * Pairs a signal hold with a Qt notifier on its wake descriptor, so an arriving signal wakes the
 * event loop, which only drains it; Release drops the notifier, then ends the hold.
 */
#include "ui/qt/deferred_termination.h"

#include <QSocketNotifier>

namespace ui::qt {

DeferredTermination::DeferredTermination() = default;

DeferredTermination::~DeferredTermination() {
  Release();
}

void DeferredTermination::Hold() {
  if (hold_.Held())
    return;
  hold_.Hold();
  // The hold may fail or offer no descriptor; then no notifier is made.
  if (!hold_.Held() || hold_.WakeDescriptor() < 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(hold_.WakeDescriptor(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { hold_.Drain(); });
}

bool DeferredTermination::Release() {
  notifier_.reset();
  return hold_.Release();
}

}  // namespace ui::qt
