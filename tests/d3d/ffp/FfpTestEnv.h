// GL work of the fixed-function tests runs on the d3d game thread; the binary cache's
// once-per-process decision is made afresh for each test that cares about it.
#pragma once

#include <functional>
#include <string>

#include "D3dGameThread.h"
#include "ZibarPlatformIOS.h"
#include "zd3d_egl.h"
#include "zd3d_ffp.h"

namespace ffptest {

inline void OnGame(std::function<void()> fn) { nerim::test::D3dGameThread::Get().Run(std::move(fn)); }

// While it lives, the binary cache is decided again on the next build, for dataDir (empty: no
// data directory, so off) with the format count from query (null: what GL reports).
class BinaryCacheScope {
 public:
  explicit BinaryCacheScope(const std::string& dataDir, zd3d::BinaryFormatCountFn query = nullptr,
                            bool programCacheOption = true) {
    OnGame([&] {
      NerimIOS_SetDataPath(dataDir.c_str());
      zd3d::SetBinaryFormatCountQuery(query);
      savedOption_ = zd3d::g_glcaps.program_cache;
      zd3d::g_glcaps.program_cache = programCacheOption;
      zd3d::ResetBinaryCacheDecision();
    });
  }
  ~BinaryCacheScope() {
    OnGame([&] {
      NerimIOS_SetDataPath("");
      zd3d::SetBinaryFormatCountQuery(nullptr);
      zd3d::g_glcaps.program_cache = savedOption_;
      zd3d::ResetBinaryCacheDecision();
    });
  }
  BinaryCacheScope(const BinaryCacheScope&) = delete;
  BinaryCacheScope& operator=(const BinaryCacheScope&) = delete;

 private:
  bool savedOption_ = true;
};

// Counters read on the game thread.
inline zd3d::FFBuildCounters Counters() {
  zd3d::FFBuildCounters c;
  OnGame([&] { c = zd3d::g_ffCounters; });
  return c;
}

}  // namespace ffptest
