// The headless back ends: every operation is recorded, nothing is shown.
#include <string>

#include "ui/controls.h"
#include "ui/forms.h"
#include "ui/headless/headless.h"

namespace ui::headless {

namespace {

// Formats a rectangle as left,top,widthxheight; for example {5,7,100,20} gives 5,7,100x20.
std::string Text(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.width) +
         "x" + std::to_string(r.height);
}

// Name, height, then " bold" only for a bold font; a bold font named Sans of height 12 gives "Sans
// 12 bold".
std::string Text(const Font& f) {
  return f.name + " " + std::to_string(f.height) + (f.bold ? " bold" : "");
}

// Supplies the operations every control shares, on top of any back-end interface. The constructor
// registers the control with the widget set through AddControl, and the destructor removes it, so
// registration lasts exactly as long as the back end.
template <class Base>
class Recorded : public Base {
 public:
  Recorded(HeadlessWidgetSet& ws, TControl& control) : ws_(ws), control_(control) {
    ws_.AddControl(control);
  }
  ~Recorded() override { ws_.RemoveControl(control_); }

  void SetBounds(const Rect& r) override { Log("SetBounds", Text(r)); }
  void SetText(const std::string& text) override { Log("SetText", text); }
  void SetEnabled(bool on) override { Log("SetEnabled", on); }
  void SetVisible(bool on) override { Log("SetVisible", on); }
  void SetFont(const Font& font) override { Log("SetFont", Text(font)); }
  // Enumerations are recorded as their integer values, here and in the form and combo box
  // operations.
  void SetColor(SystemColor c) override { Log("SetColor", static_cast<int>(c)); }
  void SetTabOrder(int order) override { Log("SetTabOrder", order); }
  void SetTabStop(bool on) override { Log("SetTabStop", on); }
  void SetFocus() override { Log("SetFocus", ""); }

 protected:
  // Nothing is built when recording is off. A record reads Name.Op(value); a control named Bar
  // given SetPosition(40) records Bar.SetPosition(40).
  void Log(const char* op, const std::string& value) {
    if (!ws_.RecordsCalls())
      return;
    ws_.Record(control_.Name() + "." + op + "(" + value + ")");
  }
  // Checks RecordsCalls before converting, so no number is turned into text when nothing is
  // recorded.
  void Log(const char* op, int value) {
    if (ws_.RecordsCalls())
      Log(op, std::to_string(value));
  }
  // Booleans are recorded as the words true and false.
  void Log(const char* op, bool value) { Log(op, std::string(value ? "true" : "false")); }

 private:
  HeadlessWidgetSet& ws_;
  // The destructor passes this reference to RemoveControl, and Log reads its name, so the control
  // must outlive its back end.
  const TControl& control_;
};

class Form final : public Recorded<WsForm> {
 public:
  using Recorded::Recorded;
  void SetClientSize(int w, int h) override {
    Log("SetClientSize", std::to_string(w) + "x" + std::to_string(h));
  }
  void SetBorderStyle(BorderStyle s) override { Log("SetBorderStyle", static_cast<int>(s)); }
  void SetBorderIcons(BorderIcons icons) override {
    // Icons become space-separated words; the system menu with maximize gives "system max".
    // Without the system menu a leading space remains, as in " min".
    Log("SetBorderIcons", std::string(icons.Contains(BorderIcon::kSystemMenu) ? "system" : "") +
                              (icons.Contains(BorderIcon::kMinimize) ? " min" : "") +
                              (icons.Contains(BorderIcon::kMaximize) ? " max" : ""));
  }
  void SetFormStyle(FormStyle s) override { Log("SetFormStyle", static_cast<int>(s)); }
  void SetPosition(FormPosition p) override { Log("SetPosition", static_cast<int>(p)); }
};

class ComboBox final : public Recorded<WsComboBox> {
 public:
  using Recorded::Recorded;
  void SetStyle(ComboStyle s) override { Log("SetStyle", static_cast<int>(s)); }
  void SetItemHeight(int h) override { Log("SetItemHeight", h); }
  void AddItem(const std::string& text) override { Log("AddItem", text); }
  void SetItem(int index, const std::string& text) override {
    Log("SetItem", std::to_string(index) + "," + text);
  }
  void ClearItems() override { Log("ClearItems", ""); }
  void SetItemIndex(int index) override { Log("SetItemIndex", index); }
};

class Edit final : public Recorded<WsEdit> {
 public:
  using Recorded::Recorded;
  void SetReadOnly(bool on) override { Log("SetReadOnly", on); }
};

class ProgressBar final : public Recorded<WsProgressBar> {
 public:
  using Recorded::Recorded;
  void SetRange(int min, int max) override {
    Log("SetRange", std::to_string(min) + "," + std::to_string(max));
  }
  void SetPosition(int p) override { Log("SetPosition", p); }
};

// Raises the set's created count once for each back end built, whatever its kind, then constructs
// it with the set and the control.
template <class Ws, class Component>
std::unique_ptr<Ws> Make(HeadlessWidgetSet& ws, int& created, Component& c) {
  ++created;
  return std::make_unique<Ws>(ws, c);
}

}  // namespace

std::unique_ptr<WsForm> HeadlessWidgetSet::CreateForm(TForm& c) {
  return Make<Form>(*this, controlsCreated_, c);
}
std::unique_ptr<WsComboBox> HeadlessWidgetSet::CreateComboBox(TComboBox& c) {
  return Make<ComboBox>(*this, controlsCreated_, c);
}
std::unique_ptr<WsEdit> HeadlessWidgetSet::CreateEdit(TEdit& c) {
  return Make<Edit>(*this, controlsCreated_, c);
}
// Buttons, panels and labels add nothing beyond the shared operations, so they use Recorded
// directly. Bit buttons also come here, through WidgetSet's default CreateBitBtn.
std::unique_ptr<WsButton> HeadlessWidgetSet::CreateButton(TButton& c) {
  return Make<Recorded<WsButton>>(*this, controlsCreated_, c);
}
std::unique_ptr<WsPanel> HeadlessWidgetSet::CreatePanel(TPanel& c) {
  return Make<Recorded<WsPanel>>(*this, controlsCreated_, c);
}
std::unique_ptr<WsLabel> HeadlessWidgetSet::CreateLabel(TLabel& c) {
  return Make<Recorded<WsLabel>>(*this, controlsCreated_, c);
}
std::unique_ptr<WsProgressBar> HeadlessWidgetSet::CreateProgressBar(TProgressBar& c) {
  return Make<ProgressBar>(*this, controlsCreated_, c);
}

}  // namespace ui::headless
