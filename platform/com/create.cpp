// CoCreateInstance over the platform's own in-process classes.
#include "dshow.h"
#include "dshow/graph.h"

// Creates only the filter graph, in process and without aggregation; other classes answer
// REGDB_E_CLASSNOTREG. The output is nulled first, so these refusals leave it null.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
  if ((dwClsContext & CLSCTX_INPROC) == 0) return REGDB_E_CLASSNOTREG;
  if (rclsid == CLSID_FilterGraph) return winport::dshow::CreateFilterGraph(riid, ppv);
  return REGDB_E_CLASSNOTREG;
}
