#pragma once
// No exception leaves an export of the engine: the callers are plain C
// (the executable, the script module, plug-ins), for which an exception is
// a crash. GuardExport runs an export's body; anything thrown is reported
// through the error catcher and the export returns its failure value.
#include <exception>
#include <type_traits>

#include <windows.h>

// Reports an exception that reached the export `exportName`.
void ReportExportException(const WCHAR* source, const WCHAR* exportName, const char* what);

template <typename Result, typename Body>
Result GuardExport(const WCHAR* source, const WCHAR* exportName, Result failure, Body&& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    ReportExportException(source, exportName, error.what());
  } catch (...) {
    ReportExportException(source, exportName, nullptr);
  }
  return failure;
}

// The same for an export without a result.
template <typename Body>
void GuardVoidExport(const WCHAR* source, const WCHAR* exportName, Body&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    ReportExportException(source, exportName, error.what());
  } catch (...) {
    ReportExportException(source, exportName, nullptr);
  }
}
