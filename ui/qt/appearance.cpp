#include "ui/qt/appearance.h"

#include <array>
#include <utility>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

namespace ui::qt {

namespace {

// Faces with a metric-compatible stand-in that a Linux system is more likely to have.
constexpr std::array<std::pair<const char*, const char*>, 1> kStandIns{{
    {"Verdana", "Veranda"},
}};

// The platform's system colours as roles of the application palette.
constexpr std::array<std::pair<SystemColor, QPalette::ColorRole>, 4> kColorRoles{{
    {SystemColor::kBtnFace, QPalette::Window},
    {SystemColor::kWindow, QPalette::Base},
    {SystemColor::kWindowText, QPalette::WindowText},
    // A light frame colour: between the face and white.
    {SystemColor::kInactiveBorder, QPalette::Midlight},
}};

}  // namespace

QString ToQString(const std::string& text) {
  // Latin-1 maps each byte to one character, so no byte sequence is rejected or merged.
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString ResolveFamily(const std::string& name) {
  if (!name.empty()) {
    const QString family = ToQString(name);
    if (QFontDatabase::hasFamily(family))
      return family;
    for (const auto& [face, standIn] : kStandIns) {
      if (family.compare(QLatin1String(face), Qt::CaseInsensitive) == 0 &&
          QFontDatabase::hasFamily(QLatin1String(standIn))) {
        return QLatin1String(standIn);
      }
    }
  }
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont ToQFont(const Font& font) {
  QFont q(ResolveFamily(font.name));
  if (font.height != 0)
    q.setPixelSize(font.height < 0 ? -font.height : font.height);
  q.setBold(font.bold);
  return q;
}

QColor ResolveColor(SystemColor color) {
  for (const auto& [system, role] : kColorRoles) {
    if (system == color)
      return QApplication::palette().color(role);
  }
  // A colour with no listed role gives an invalid QColor.
  return {};
}

void ApplyColor(QWidget& widget, SystemColor color, QPalette::ColorRole role) {
  if (color == SystemColor::kDefault)
    return;
  QPalette palette = widget.palette();
  palette.setColor(role, ResolveColor(color));
  widget.setPalette(palette);
  // A widget that does not fill its background would not show its Window colour.
  if (role == QPalette::Window)
    widget.setAutoFillBackground(true);
}

void ApplyFont(QWidget& widget, const Font& font) {
  widget.setFont(ToQFont(font));
  // The default and window-text colours leave the palette as it is.
  if (font.color == SystemColor::kDefault || font.color == SystemColor::kWindowText)
    return;
  QPalette palette = widget.palette();
  const QColor text = ResolveColor(font.color);
  // These three roles cover the text of labels, edits and buttons alike.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, text);
  widget.setPalette(palette);
}

}  // namespace ui::qt
