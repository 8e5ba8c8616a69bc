// The controls inside a form: drive list, version field, buttons, panels, label and
// progress bar. Each user action reaches its component as the component's own user call.
#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "ui/controls.h"
#include "ui/qt/backend.h"

namespace ui::qt {

namespace {

// ---- combo box

// Rows of the drop-down list at the item height the control is given.
class ItemHeightDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  int height = 0;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (height > 0)
      size.setHeight(height);
    return size;
  }
};

class ComboBox final : public Backend<WsComboBox, QComboBox> {
 public:
  ComboBox(QtWidgetSet& ws, TComboBox& combo)
      : Backend(ws, combo, new QComboBox(ParentWidget(ws, combo)), QPalette::Base),
        combo_(combo),
        delegate_(new ItemHeightDelegate(&widget())) {
    widget().setItemDelegate(delegate_);
    // Only the user's choice is an event: activated, never the program's own index changes.
    QObject::connect(&widget(), &QComboBox::activated, &widget(), [this](int index) {
      widgets().Deliver([this, index] { combo_.UserSelect(index); });
      // A choice the component turned down leaves the list showing the component's item.
      if (widget().currentIndex() != combo_.ItemIndex())
        widget().setCurrentIndex(combo_.ItemIndex());
    });
  }

  void SetStyle(ComboStyle style) override { widget().setEditable(style == ComboStyle::kDropDown); }
  void SetItemHeight(int height) override { delegate_->height = height; }
  void AddItem(const std::string& text) override { widget().addItem(ToQString(text)); }
  void SetItem(int index, const std::string& text) override {
    widget().setItemText(index, ToQString(text));
  }
  void ClearItems() override { widget().clear(); }
  void SetItemIndex(int index) override { widget().setCurrentIndex(index); }

 private:
  TComboBox& combo_;
  ItemHeightDelegate* delegate_;  // owned by the combo box
};

// ---- edit

class EditBox final : public QLineEdit {
 public:
  EditBox(QtWidgetSet& ws, TEdit& edit, QWidget* parent)
      : QLineEdit(parent), ws_(ws), edit_(edit) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      ws_.Deliver([this] { edit_.UserClick(); });
  }

 private:
  QtWidgetSet& ws_;
  TEdit& edit_;
};

class Edit final : public Backend<WsEdit, EditBox> {
 public:
  Edit(QtWidgetSet& ws, TEdit& edit)
      : Backend(ws, edit, new EditBox(ws, edit, ParentWidget(ws, edit)), QPalette::Base) {}
  void SetText(const std::string& text) override { widget().setText(ToQString(text)); }
  void SetReadOnly(bool on) override { widget().setReadOnly(on); }
};

// ---- button

class Button final : public Backend<WsButton, QPushButton> {
 public:
  Button(QtWidgetSet& ws, TButton& button)
      : Backend(ws, button, new QPushButton(ParentWidget(ws, button)), QPalette::Button) {
    widget().setAutoDefault(false);
    QObject::connect(&widget(), &QPushButton::clicked, &widget(),
                     [this, &button] { widgets().Deliver([&button] { button.UserClick(); }); });
  }
  void SetText(const std::string& text) override { widget().setText(ToQString(text)); }
};

// ---- panel and label: texts that are never markup

QLabel* NewText(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A raised face with its caption in the middle. It paints its whole face, so a panel on top
// hides whatever lies beneath it.
class Panel final : public Backend<WsPanel, QLabel> {
 public:
  Panel(QtWidgetSet& ws, TPanel& panel)
      : Backend(ws, panel, NewText(ParentWidget(ws, panel)), QPalette::Window) {
    widget().setFrameStyle(QFrame::Panel | QFrame::Raised);
    widget().setLineWidth(1);
    widget().setAlignment(Qt::AlignCenter);
    widget().setAutoFillBackground(true);
  }
  void SetText(const std::string& text) override { widget().setText(ToQString(text)); }
};

class Label final : public Backend<WsLabel, QLabel> {
 public:
  Label(QtWidgetSet& ws, TLabel& label)
      : Backend(ws, label, NewText(ParentWidget(ws, label)), QPalette::Window) {
    widget().setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  void SetText(const std::string& text) override { widget().setText(ToQString(text)); }
};

// ---- progress bar

// The bar shows no text, yet Qt formats its percentage text for every new value (to decide
// whether to repaint), which allocates on every chunk of an upload. Without visible text
// there is nothing to format.
class Bar final : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  QString text() const override { return isTextVisible() ? QProgressBar::text() : QString(); }
};

class ProgressBar final : public Backend<WsProgressBar, Bar> {
 public:
  ProgressBar(QtWidgetSet& ws, TProgressBar& bar)
      : Backend(ws, bar, new Bar(ParentWidget(ws, bar)), QPalette::Window) {
    widget().setTextVisible(false);
  }
  void SetRange(int min, int max) override { widget().setRange(min, max); }
  // QProgressBar ignores a value outside its range instead of showing it clamped.
  void SetPosition(int position) override {
    widget().setValue(std::clamp(position, widget().minimum(), widget().maximum()));
  }
};

}  // namespace

std::unique_ptr<WsComboBox> QtWidgetSet::CreateComboBox(TComboBox& c) {
  return std::make_unique<ComboBox>(*this, c);
}
std::unique_ptr<WsEdit> QtWidgetSet::CreateEdit(TEdit& c) {
  return std::make_unique<Edit>(*this, c);
}
std::unique_ptr<WsButton> QtWidgetSet::CreateButton(TButton& c) {
  return std::make_unique<Button>(*this, c);
}
std::unique_ptr<WsPanel> QtWidgetSet::CreatePanel(TPanel& c) {
  return std::make_unique<Panel>(*this, c);
}
std::unique_ptr<WsLabel> QtWidgetSet::CreateLabel(TLabel& c) {
  return std::make_unique<Label>(*this, c);
}
std::unique_ptr<WsProgressBar> QtWidgetSet::CreateProgressBar(TProgressBar& c) {
  return std::make_unique<ProgressBar>(*this, c);
}

}  // namespace ui::qt
