// What the components see of the application they belong to: the widget set that realises
// them, and for a form whether it is the main one, ending the application and being told that
// a form goes. The application implements it; the components include only this, so that the
// application may include the forms.
#pragma once

namespace ui {

class TForm;
class WidgetSet;

class FormHost {
 public:
  virtual WidgetSet& Widgets() const = 0;
  virtual TForm* MainForm() const = 0;
  // Asks the main loop to end; handlers that are running go on to their own end.
  virtual void Terminate() = 0;
  virtual void FormDestroyed(const TForm& form) = 0;

 protected:
  ~FormHost() = default;
};

}  // namespace ui
