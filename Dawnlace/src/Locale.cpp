#include <clocale>
#include <locale>
#include <stdexcept>

#include "Shell.h"

void ApplyGameLocale(const std::locale& named) {
  // Every category of the named locale, with the classic numeric
  // punctuation.
  std::locale::global(std::locale(named, std::locale::classic(), std::locale::numeric));
}

bool SetGameLocaleFrom(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    try {
      ApplyGameLocale(std::locale(name));
      return true;
    } catch (const std::runtime_error&) {
      // Not installed: try the next name.
    }
  }
  return false;
}

// The game's text conversions name their code page themselves; the locale
// only matters for the run-time library's own formatting. Japanese is used
// when the system has it; otherwise the current locale stays, silently.
void SetGameLocale() {
  if (std::setlocale(LC_ALL, "ja_JP.UTF-8") == nullptr) std::setlocale(LC_ALL, "Japanese");
  SetGameLocaleFrom({"ja_JP.UTF-8", "japanese", "Japanese"});
}
