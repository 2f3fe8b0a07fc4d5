// The character manager's tests (the characters' room and those of the layers above): the characters'
// world (with the recording Direct3D 9 fake unless the test brings its device) and a real
// CPythonCharacterManager over it, in place of the world's manager double while it lives; frames as
// the application runs them (the clock's step, then Update, Deform and, when asked, Render).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "InstanceBase.h"
#include "NetworkActorManager.h"
#include "PythonCharacterManager.h"
#include "characters/CharacterWorld.h"

namespace nerim::test::characters {

class CharacterManagerTest : public ::testing::Test {
 public:
  void SetUp() override {
    world_ = std::make_unique<CharacterWorld>(WorldOptions());
    manager_ = std::make_unique<CPythonCharacterManager>();
  }
  void TearDown() override {
    manager_.reset();
    world_.reset();
  }
  virtual CharacterWorld::Options WorldOptions() { return {}; }

  CharacterWorld& world() { return *world_; }
  CPythonCharacterManager& manager() { return *manager_; }

  CInstanceBase* Create(const CInstanceBase::SCreateData& data) {
    CInstanceBase* instance = manager_->CreateInstance(data);
    EXPECT_NE(instance, nullptr) << "VID " << data.m_dwVID << ", race " << data.m_dwRace;
    return instance;
  }
  CInstanceBase* CreateMain(CInstanceBase::SCreateData data) {
    data.m_isMain = true;
    return Create(data);
  }

  // One frame of the application's: the clock's step, the characters' update and deform, and their
  // drawing when asked.
  void Frame(bool render = false) {
    world_->Advance(17);
    manager_->Update();
    manager_->Deform();
    if (render) manager_->Render();
  }
  void Frames(int count, bool render = false) {
    for (int i = 0; i < count; ++i) Frame(render);
  }

  // The live VIDs, in order.
  std::set<DWORD> Live() {
    std::set<DWORD> vids;
    manager_->ForEachInstance([&vids](CInstanceBase& instance) {
      vids.insert(instance.GetVirtualID());
      return true;
    });
    return vids;
  }

  static bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  static std::string Traced(const std::function<void()>& call) {
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
  }

  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<CPythonCharacterManager> manager_;
};

}  // namespace nerim::test::characters
