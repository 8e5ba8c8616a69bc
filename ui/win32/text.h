// Texts travel through the framework as UTF-8 and through Windows as UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace ui::win32 {

std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

}  // namespace ui::win32
