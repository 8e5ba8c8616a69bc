// The window classes of our own (the application window, forms, panels) and the procedures
// that route messages of our windows to their back ends.
#pragma once

#include <windows.h>

namespace ui::win32 {

class Win32WidgetSet;

inline constexpr const wchar_t* kApplicationClass = L"BrisoltApplication";
inline constexpr const wchar_t* kFormClass = L"BrisoltForm";
inline constexpr const wchar_t* kPanelClass = L"BrisoltPanel";

// Registers the three classes once per process; later calls find them registered.
void RegisterWindowClasses(HINSTANCE instance);

// Every window the widget set creates carries the widget set in its user data: the one thing
// a window procedure needs to find the window's back end.
void MarkOurs(HWND window, Win32WidgetSet& ws);
Win32WidgetSet* WidgetSetOf(HWND window);

LRESULT CALLBACK OwnClassProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
LRESULT CALLBACK SubclassedControlProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

}  // namespace ui::win32
