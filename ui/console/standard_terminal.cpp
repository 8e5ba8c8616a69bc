// The process's own terminal: standard output or standard error for the text, standard input
// for the answers.
#include <cstdio>
#include <iostream>
#include <string>

#include "ui/console/console.h"

#if defined(_WIN32)
#include <io.h>
#define BRISOLT_ISATTY _isatty
#else
#include <unistd.h>
#define BRISOLT_ISATTY isatty
#endif

namespace ui::console {
namespace {

class StdioTerminal final : public Terminal {
 public:
  explicit StdioTerminal(bool toStandardError) : out_(toStandardError ? stderr : stdout) {}

  // A stream that failed once gets no more text: the run goes on without it.
  void Write(std::string_view text) override {
    if (lost_)
      return;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), out_);
    lost_ = std::fflush(out_) != 0 || written != text.size() || std::ferror(out_) != 0;
  }
  bool Lost() const override { return lost_; }
  bool ShowsProgressInPlace() const override { return BRISOLT_ISATTY(fileno(out_)) != 0; }
  bool Interactive() const override {
    return BRISOLT_ISATTY(fileno(stdin)) != 0 && ShowsProgressInPlace();
  }
  std::optional<std::string> ReadLine() override {
    std::string line;
    if (!std::getline(std::cin, line))
      return std::nullopt;
    return line;
  }

 private:
  std::FILE* out_;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<Terminal> StandardTerminal(bool textToStandardError) {
  return std::make_unique<StdioTerminal>(textToStandardError);
}

}  // namespace ui::console
