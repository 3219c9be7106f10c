#include <cmath>

#include <dsound.h>

#include "SoundBuffer.h"

int32_t PercentToMillibels(int percent) {
  const int p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  // 2000 × log10(p / 100): minus infinity for 0, cut to the DirectSound range.
  double x = 2000.0 * std::log10(static_cast<double>(p) / 100.0);
  if (x > 0.0) x = 0.0;
  if (x < DSBVOLUME_MIN) x = DSBVOLUME_MIN;
  return static_cast<int32_t>(x);  // toward zero
}

int MillibelsToPercent(int32_t millibels) {
  const double value = 100.0 * std::pow(10.0, static_cast<double>(millibels) / 100.0 / 20.0);
  return static_cast<int>(value);
}
