#include "Shell.h"

int main() {
  return wWinMain(GetModuleHandleW(nullptr), nullptr, const_cast<LPWSTR>(u""), SW_SHOWDEFAULT);
}
