// The two file operations every configfs object needs: a directory made (or already there)
// and an attribute written in one go, each with the kernel's reason on failure.
#pragma once

#include <string>

namespace drive_server {

bool MakeDirectory(const std::string& path, std::string& error);
bool WriteAttribute(const std::string& path, const std::string& text, std::string& error);

}  // namespace drive_server
