// The checks of CSingleton hold in every build type; the default suite is built with NDEBUG, so the
// death tests below also show that release builds keep them. Its singleton types exist only here.

#include <gtest/gtest.h>

#include "Singleton.h"

namespace {

struct SOtherBase {
  virtual ~SOtherBase() = default;
  int padding = 7;
};

// Another base first, so the stored pointer differs from the address of the singleton part.
class CManager : public SOtherBase, public CSingleton<CManager> {
 public:
  int value = 42;
};

class CUnusedManager : public CSingleton<CUnusedManager> {};

TEST(SingletonTest, PointerIsSetForTheLifetimeOfTheManager) {
  EXPECT_EQ(CManager::ms_singleton, nullptr);
  {
    CManager manager;
    EXPECT_EQ(CManager::ms_singleton, &manager);
    EXPECT_EQ(&CManager::Instance(), &manager);
    EXPECT_EQ(&CManager::instance(), &manager);
    EXPECT_EQ(CManager::Instance().value, 42);
  }
  EXPECT_EQ(CManager::ms_singleton, nullptr);

  // A new manager after the first one is gone is fine.
  auto* again = new CManager;
  EXPECT_EQ(CManager::ms_singleton, again);
  delete static_cast<CSingleton<CManager>*>(again);  // through the virtual destructor
  EXPECT_EQ(CManager::ms_singleton, nullptr);
}

TEST(SingletonTest, EachTypeHasItsOwnPointer) {
  CManager manager;
  EXPECT_EQ(CUnusedManager::ms_singleton, nullptr);
}

using SingletonDeathTest = ::testing::Test;

TEST_F(SingletonDeathTest, BrokenContractStopsWithFileFunctionAndExpression) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CManager first;
        CManager second;
      },
      "Singleton.h:[0-9]+: CSingleton: Assertion `!ms_singleton' failed");
  EXPECT_DEATH(CUnusedManager::Instance(), "Singleton.h:[0-9]+: Instance: Assertion `ms_singleton' failed");
  EXPECT_DEATH(CUnusedManager::instance(), "Singleton.h:[0-9]+: instance: Assertion `ms_singleton' failed");
  EXPECT_DEATH(
      {
        CManager manager;
        CManager::ms_singleton = nullptr;  // as if someone cleared it behind the manager's back
      },
      "Singleton.h:[0-9]+: ~CSingleton: Assertion `ms_singleton' failed");
}

class IChat : public TAbstractSingleton<IChat> {
 public:
  virtual int Lines() const = 0;
};

class CChat : public SOtherBase, public IChat {
 public:
  explicit CChat(int lines) : m_lines(lines) {}
  int Lines() const override { return m_lines; }

 private:
  int m_lines;
};

class CMarkManager : public SOtherBase, public singleton<CMarkManager> {};

TEST(SingletonTest, AbstractSingletonPointsAtTheInterfacePart) {
  EXPECT_EQ(IChat::ms_singleton, nullptr);
  {
    CChat chat(3);
    EXPECT_EQ(IChat::ms_singleton, static_cast<IChat*>(&chat));
    EXPECT_EQ(IChat::ms_singleton->Lines(), 3);
  }
  EXPECT_EQ(IChat::ms_singleton, nullptr);

  CChat later(5);
  EXPECT_EQ(IChat::ms_singleton->Lines(), 5);
}

TEST(SingletonTest, UncheckedFormsLetASecondInstanceTakeThePointer) {
  {
    CChat first(1);
    CChat second(2);  // no complaint: the newest one wins
    EXPECT_EQ(IChat::ms_singleton, static_cast<IChat*>(&second));
  }
  EXPECT_EQ(IChat::ms_singleton, nullptr);

  {
    CMarkManager first;
    EXPECT_EQ(CMarkManager::ms_singleton, &first);
    {
      CMarkManager second;
      EXPECT_EQ(CMarkManager::ms_singleton, &second);
    }
    // Destruction clears the pointer whoever holds it.
    EXPECT_EQ(CMarkManager::ms_singleton, nullptr);
  }
  EXPECT_EQ(CMarkManager::ms_singleton, nullptr);
}

}  // namespace
