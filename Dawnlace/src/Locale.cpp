#include <clocale>
#include <locale>
#include <stdexcept>

#include "Shell.h"

// The game's text conversions name their code page themselves; the locale
// only matters for the run-time library's own formatting. Japanese is used
// when the system has it; otherwise the current locale stays, silently.
void SetGameLocale() {
  if (std::setlocale(LC_ALL, "ja_JP.UTF-8") == nullptr) std::setlocale(LC_ALL, "Japanese");

  for (const char* name : {"ja_JP.UTF-8", "japanese", "Japanese"}) {
    try {
      // Every category of the named locale, with the classic numeric
      // punctuation.
      std::locale::global(std::locale(std::locale(name), std::locale::classic(), std::locale::numeric));
      return;
    } catch (const std::runtime_error&) {
      // Not installed: try the next name.
    }
  }
}
