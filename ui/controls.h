// The standard controls of the form framework.
#pragma once

#include <string>
#include <vector>

#include "ui/component.h"

namespace ui {

class TComboBox : public TControl {
 public:
  using TControl::TControl;

  ComboStyle Style() const { return style_; }
  void SetStyle(ComboStyle style);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);

  int ItemCount() const { return static_cast<int>(items_.size()); }
  const std::string& Item(int index) const;
  void AddItem(const std::string& text);
  // Replaces the text of an existing item; an index outside the list raises ui::Exception.
  void SetItem(int index, const std::string& text);
  void ClearItems();
  int ItemIndex() const { return itemIndex_; }
  // Selecting from the program never fires OnChange.
  void SetItemIndex(int index);

  // The user picked an item: selects it and fires OnChange.
  void UserSelect(int index);

  NotifyEvent OnChange;

 protected:
  std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) override;
  void ForgetWs() override { ws_ = nullptr; }
  void ReplayOwn() override;

 private:
  WsComboBox* ws_ = nullptr;
  ComboStyle style_ = ComboStyle::kDropDown;
  int itemHeight_ = 13;
  std::vector<std::string> items_;
  int itemIndex_ = -1;
};

class TEdit : public TControl {
 public:
  using TControl::TControl;

  const std::string& Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  void UserClick();
  NotifyEvent OnClick;

 protected:
  std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) override;
  void ForgetWs() override { ws_ = nullptr; }
  void ReplayOwn() override;

 private:
  WsEdit* ws_ = nullptr;
  bool readOnly_ = false;
};

class TButton : public TControl {
 public:
  using TControl::TControl;

  // A click from the user; ignored while the button or a parent is disabled or hidden, as a
  // real toolkit would never deliver it.
  void UserClick();
  NotifyEvent OnClick;

 protected:
  std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) override;
};

class TBitBtn : public TButton {
 public:
  using TButton::TButton;

 protected:
  std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) override;
};

class TPanel : public TControl {
 public:
  using TControl::TControl;

 protected:
  std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) override;
};

class TLabel : public TControl {
 public:
  using TControl::TControl;

 protected:
  std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) override;
};

class TProgressBar : public TControl {
 public:
  using TControl::TControl;

  int Min() const { return min_; }
  int Max() const { return max_; }
  void SetMin(int min);
  void SetMax(int max);
  int Position() const { return position_; }
  // The position is kept as set; the bar shows it clamped to the range, so a position
  // beyond Max shows a full bar.
  void SetPosition(int position);
  int ShownPosition() const;

 protected:
  std::unique_ptr<WsControl> CreateWs(WidgetSet& ws) override;
  void ForgetWs() override { ws_ = nullptr; }
  void ReplayOwn() override;

 private:
  void Forward();
  WsProgressBar* ws_ = nullptr;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

}  // namespace ui
