#pragma once
// The engine's reports (ThrowErrorMessage), recorded by a catcher that the
// display tests install for the length of a test.
#include <windows.h>

#include <string>
#include <vector>

namespace displaytest {

struct Report {
  std::u16string source;
  std::u16string text;
};
inline std::vector<Report> Reports;

inline int RecordReport(const WCHAR* source, const WCHAR* text) {
  Reports.push_back(Report{source, text});
  return 0;
}

}  // namespace displaytest
