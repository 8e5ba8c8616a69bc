// How the framework's texts, fonts and system colours look in Qt.
#pragma once

#include <string>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "ui/types.h"

class QWidget;

namespace ui::qt {

// The program's texts are byte strings in the ANSI character set: every byte stays one
// character, and nothing in them is read as markup.
QString ToQString(const std::string& text);

// The family a font name is shown in: the name itself where the system has it, else its
// metric-compatible stand-in, else the platform's default sans.
QString ResolveFamily(const std::string& name);
// A negative height is the character height in pixels; a positive one, the cell height, is
// taken as the pixel size as well; zero keeps the default size.
QFont ToQFont(const Font& font);

QColor ResolveColor(SystemColor color);
// Paints a control's own colour in the palette role that the kind fills with it; the default
// colour leaves the inherited palette alone.
void ApplyColor(QWidget& widget, SystemColor color, QPalette::ColorRole role);
// The font and its colour.
void ApplyFont(QWidget& widget, const Font& font);

}  // namespace ui::qt
