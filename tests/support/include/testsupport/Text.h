#pragma once
// UTF-8 test text to and from the platform's UTF-16 wide strings, through the
// platform's own code-page functions.
#include <string>

namespace testsupport {

std::u16string W(const std::string& utf8);
std::string N(const std::u16string& wide);

}  // namespace testsupport
