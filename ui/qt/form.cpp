// A form as a top-level window: client size, border, title-bar icons, stacking and place.
#include <array>
#include <utility>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "ui/forms.h"
#include "ui/qt/backend.h"

namespace ui::qt {

namespace {

const std::array<std::pair<BorderIcon, Qt::WindowFlags>, 3> kIconFlags{{
    {BorderIcon::kSystemMenu, Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint},
    {BorderIcon::kMinimize, Qt::WindowMinimizeButtonHint},
    {BorderIcon::kMaximize, Qt::WindowMaximizeButtonHint},
}};

class FormWindow final : public QWidget {
 public:
  FormWindow(QtWidgetSet& ws, TForm& form) : ws_(ws), form_(form) {}

  // A window without the system menu has no close box, and a close request from the keyboard
  // or the window manager is turned down as well: the program takes the system menu away
  // exactly while nothing may end it.
  bool closable = true;

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();  // the form decides whether its window goes, and hides it itself
    if (closable)
      ws_.Deliver([this] { form_.UserClose(); });
  }

 private:
  QtWidgetSet& ws_;
  TForm& form_;
};

class Form final : public Backend<WsForm, FormWindow> {
 public:
  Form(QtWidgetSet& ws, TForm& form)
      : Backend(ws, form, new FormWindow(ws, form), QPalette::Window) {}

  // A form's bounds place the window; its size comes from the client size once one is set.
  void SetBounds(const Rect& r) override {
    widget().move(r.left, r.top);
    if (clientWidth_ <= 0 || clientHeight_ <= 0)
      widget().resize(r.width, r.height);
  }
  void SetText(const std::string& text) override { widget().setWindowTitle(ToQString(text)); }
  // The frame's size is known only once the window is on screen: a window is centred before
  // it is shown and again, with its frame, right after.
  void SetVisible(bool on) override {
    const bool centre = on && centred_ && !placed_;
    placed_ = placed_ || on;
    if (centre)
      Centre();
    widget().setVisible(on);
    if (centre)
      Centre();
  }
  void SetFocus() override {
    widget().raise();
    widget().activateWindow();
  }

  void SetClientSize(int width, int height) override {
    clientWidth_ = width;
    clientHeight_ = height;
    ApplySize();
  }
  void SetBorderStyle(BorderStyle style) override {
    style_ = style;
    ApplySize();
    ApplyFlags();
  }
  void SetBorderIcons(BorderIcons icons) override {
    icons_ = icons;
    ApplyFlags();
  }
  void SetFormStyle(FormStyle style) override {
    formStyle_ = style;
    ApplyFlags();
  }
  // Centring happens when the window is first shown, as the platform's own forms do it.
  void SetPosition(FormPosition position) override {
    centred_ = position == FormPosition::kScreenCenter;
  }

 private:
  void ApplySize() {
    if (clientWidth_ <= 0 || clientHeight_ <= 0)
      return;
    if (style_ == BorderStyle::kSizeable) {
      widget().setMinimumSize(0, 0);
      widget().setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      widget().resize(clientWidth_, clientHeight_);
    } else {
      widget().setFixedSize(clientWidth_, clientHeight_);
    }
  }

  Qt::WindowFlags Flags() const {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style_ == BorderStyle::kNone)
      flags = Qt::Window | Qt::FramelessWindowHint;
    for (const auto& [icon, iconFlags] : kIconFlags) {
      if (icons_.Contains(icon))
        flags |= iconFlags;
    }
    if (formStyle_ == FormStyle::kStayOnTop)
      flags |= Qt::WindowStaysOnTopHint;
    return flags;
  }

  // A window that exists already changes its decorations in place, without being hidden and
  // shown again.
  void ApplyFlags() {
    widget().closable = icons_.Contains(BorderIcon::kSystemMenu);
    const Qt::WindowFlags flags = Flags();
    if (QWindow* window = widget().windowHandle()) {
      widget().overrideWindowFlags(flags);
      window->setFlags(flags);
    } else {
      widget().setWindowFlags(flags);
    }
  }

  void Centre() {
    QScreen* screen = widget().screen();
    if (screen == nullptr)
      screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
      return;
    QRect frame(QPoint(0, 0), widget().frameGeometry().size());
    frame.moveCenter(screen->geometry().center());
    widget().move(frame.topLeft());
  }

  int clientWidth_ = 0;
  int clientHeight_ = 0;
  BorderStyle style_ = BorderStyle::kSizeable;
  BorderIcons icons_{BorderIcon::kSystemMenu, BorderIcon::kMinimize, BorderIcon::kMaximize};
  FormStyle formStyle_ = FormStyle::kNormal;
  bool centred_ = false;
  bool placed_ = false;
};

}  // namespace

std::unique_ptr<WsForm> QtWidgetSet::CreateForm(TForm& form) {
  auto backend = std::make_unique<Form>(*this, form);
  if (mainWindow_.isNull())
    mainWindow_ = Widget(form);
  return backend;
}

}  // namespace ui::qt
