// The start-up benchmark's yardstick: a bare Qt 6 window with the program's eight controls
// at the program's geometry (a drop-down list, a panel holding two buttons, a panel with a
// text, a read-only field, a label and a progress bar), shown at once, with no start-up work.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.setFixedSize(297, 152);

  auto* list = new QComboBox(&window);
  list->setGeometry(8, 8, 281, 21);
  list->addItem(QStringLiteral("VYK     CD-RW DRIVE     DU05"));
  auto* text = new QLabel(QStringLiteral("Can't recognize device!"), &window);
  text->setGeometry(56, 72, 185, 41);
  text->setFrameStyle(QFrame::Panel | QFrame::Raised);
  text->setAlignment(Qt::AlignCenter);
  auto* tag = new QLineEdit(QStringLiteral("DU07"), &window);
  tag->setGeometry(120, 40, 169, 21);
  tag->setReadOnly(true);
  auto* label = new QLabel(QStringLiteral("Update F/W to "), &window);
  label->setGeometry(8, 44, 103, 16);
  auto* bar = new QProgressBar(&window);
  bar->setGeometry(8, 128, 280, 18);
  bar->setTextVisible(false);
  auto* panel = new QLabel(&window);
  panel->setGeometry(8, 64, 280, 49);
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setAutoFillBackground(true);
  (new QPushButton(QStringLiteral("Update"), panel))->setGeometry(8, 8, 105, 30);
  (new QPushButton(QStringLiteral("Exit"), panel))->setGeometry(168, 8, 100, 30);

  window.show();
  return app.exec();
}
