// The graph's reference clock: the platform's millisecond clock
// (timeGetTime, which the test API can make virtual) in 100 ns units,
// widened to 64 bits across the 32-bit wrap.
#include <mutex>
#include <new>

#include "dshowbase.h"

namespace {

class SystemClock final : public IReferenceClock {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
      *ppv = static_cast<IReferenceClock*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++ref_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --ref_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTime) override {
    if (pTime == nullptr) return E_POINTER;
    std::lock_guard lock(lock_);
    const DWORD now = timeGetTime();
    if (!started_) {
      started_ = true;
      last_ = now;
    }
    // The signed difference survives the wrap; the clock never runs backwards
    // (a test may set the virtual clock back).
    const int32_t step = int32_t(now - last_);
    if (step > 0) elapsed_ += ULONGLONG(step);
    last_ = now;
    *pTime = REFERENCE_TIME(elapsed_) * 10000;
    return S_OK;
  }

 private:
  std::mutex lock_;
  bool started_ = false;
  DWORD last_ = 0;
  ULONGLONG elapsed_ = 0;
  std::atomic<ULONG> ref_{1};
};

}  // namespace

IReferenceClock* WINAPI WinportCreateSystemClock() { return new (std::nothrow) SystemClock; }
