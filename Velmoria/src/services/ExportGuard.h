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
  GuardExport(source, exportName, 0, [&] {
    body();
    return 0;
  });
}

// For the exports whose failures are their results only (the drawing family,
// the stream slots): anything thrown gives the failure value, unreported.
template <typename Result, typename Body>
Result GuardQuietly(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void GuardQuietly(Body&& body) noexcept {
  GuardQuietly(0, [&] {
    body();
    return 0;
  });
}
