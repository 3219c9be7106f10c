#pragma once
// GDI+ started for the whole test program. Include this header in one
// source file of a test program that draws or decodes through GDI+.
#include <gtest/gtest.h>

#include <memory>

#include "testsupport/GdiplusSession.h"

namespace testsupport {

class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    session_ = std::make_unique<GdiplusSession>();
    ASSERT_EQ(session_->status(), Gdiplus::Ok);
  }
  void TearDown() override { session_.reset(); }

 private:
  std::unique_ptr<GdiplusSession> session_;
};

inline ::testing::Environment* const g_gdiplusEnvironment =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace testsupport
