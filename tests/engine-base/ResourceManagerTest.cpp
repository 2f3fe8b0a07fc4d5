/*
 * Exercises a resource manager from path lookup through reference-driven loading to delayed
 * clearing and shutdown, using fake resources that note what they were given. SetUp writes an
 * archive into a temporary directory; Run then opens the pack manager and the resource manager in
 * a child process, runs the test body and takes them down in reverse order. A fake clock drives
 * the release delay, and a journal reached through a global pointer collects loads, clears and
 * deletions. A derived fixture adds model files with a fake parser, whose simulated parse time
 * decides whether a file is cached. The last tests cover the reference counting underneath.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "DataDirChild.h"
#include "Ref.h"
#include "ReferenceObject.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "TempDir.h"
#include "Timer.h"
#include "Utils.h"
#include "VornPackManager.h"
#include "writers/PlovArchiveWriter.h"

namespace {

using nerim::test::PlovArchiveWriter;
using nerim::test::TempDir;

// The trace holds the expected text (trace functions add their own line ends).
testing::AssertionResult Has(const std::string& trace, const std::string& text) {
  if (trace.find(text) != std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << text << "\" not in \"" << trace << "\"";
}

// The vector has no terminating zero, so a reader of these bytes has to rely on the size passed
// with them.
std::vector<uint8_t> ResourceManagerBytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// What the fake resources saw, by file name.
struct Journal {
  std::map<std::string, std::vector<std::string>> loads;  // bytes given to each OnLoad ("<none>": no file)
  std::map<std::string, int> clears;
  int deleted = 0;
};
// Points into the running fixture and is null outside a test. The fakes check it before writing,
// so one that is destroyed late does no harm.
Journal* g_journal = nullptr;

// A resource that records its loads; a file whose text is "bad" fails to parse, and a missing file is
// refused unless the name contains "optional".
class FakeImage : public CResource {
 public:
  explicit FakeImage(const char* path) : CResource(path) {}
  ~FakeImage() override {
    if (g_journal) ++g_journal->deleted;
  }
  static CResource* New(const char* path) { return new FakeImage(path); }

  const std::string& ResourceManagerBytes() const { return m_bytes; }

 protected:
  // The load is noted before it is judged, so refused and missing files appear in the journal too.
  // The bytes are kept only on success; after "bad" or a missing file m_bytes stays as it was.
  bool OnLoad(int size, const void* data) override {
    const std::string text = data ? std::string(static_cast<const char*>(data), size) : "<none>";
    if (g_journal) g_journal->loads[GetFileName()].push_back(text);
    if (!data) return std::strstr(GetFileName(), "optional") != nullptr;
    if (text == "bad") return false;
    m_bytes = text;
    return true;
  }
  void OnClear() override {
    if (g_journal) ++g_journal->clears[GetFileName()];
    m_bytes.clear();
  }
  bool OnIsEmpty() const override { return m_bytes.empty(); }
  bool OnIsType(int type) override {
    static const int kType = StringToType("FakeImage");
    return type == kType || CResource::OnIsType(type);
  }

 private:
  std::string m_bytes;
};

// Milliseconds of the fake game clock. It is atomic because loader threads read it and the fake
// model parser advances it while another thread may be asking for the time.
std::atomic<uint32_t> g_now{1000};
uint32_t FakeClock() {
  return g_now.load();
}

class ResourceManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    g_journal = &journal;
    g_now = 1000;
    ELTimer_SetTimeSource(FakeClock);
    // This switch is static and shared by all resources, so it is reset here and again in
    // TearDown; a test that turns it on would otherwise remove the delay for later ones.
    CResource::SetDeleteImmediately(false);

    PlovArchiveWriter writer;
    writer.Add("data/tree.dds", ResourceManagerBytes("tree pixels"))
        .Add("data/bad.dds", ResourceManagerBytes("bad"))
        .Add("d:/vorn work/ui/button.tga", ResourceManagerBytes("button pixels"));
    // Forty files are more than the thirty releases one Update performs, which the release limit
    // test needs.
    for (int i = 0; i < 40; ++i)
      writer.Add("many/" + std::to_string(i) + ".dds", ResourceManagerBytes("img " + std::to_string(i)));
    ASSERT_TRUE(writer.WriteTo(dir.file("images.plv")));
  }

  // The mobile override scans its directories once per process, on the first lookup: every test
  // that reads through the pack manager runs in a child whose data directory is the test's own.
  void Run(const std::function<void()>& body) {
    // An ASSERT that fails inside Open only returns from Open, so the fatal-failure check is what
    // keeps the body from running on half-built managers. The same holds for the body: if it bails
    // out early, the teardown after it still runs.
    nerim::test::RunInDataDir(dir.path(), [&] {
      Open();
      if (!testing::Test::HasFatalFailure()) body();
      // The manager goes first because its destruction still calls the model functions that Close
      // withdraws. A body may already have reset it to inspect the result, in which case this does
      // nothing.
      manager.reset();
      Close();
      packs.reset();
    });
  }

  void Open() {
    packs = std::make_unique<CVornPackManager>();
    ASSERT_TRUE(packs->RegisterPack(dir.file("images.plv").c_str(), "*"));
    // The scan says what it found; not ours to check.
    testing::internal::CaptureStderr();
    // This lookup has no purpose but to trigger the one-time directory scan while standard error
    // is captured. Left to a later lookup, the scan's output would land in a capture that a test
    // compares exactly.
    packs->isExist("data/none.dds");
    testing::internal::GetCapturedStderr();

    manager = std::make_unique<CResourceManager>();
    // The eight-letter entry serves the cases where a longer extension is cut to eight characters
    // before the factory is looked up.
    for (const char* extension : {"dds", "tga", "abcdefgh"})
      manager->RegisterResourceNewFunctionPointer(extension, FakeImage::New);
    // Registered, but without a factory: a request for this extension must be refused like an
    // unknown one instead of calling a null pointer.
    manager->RegisterResourceNewFunctionPointer("nul", nullptr);
    OnOpen();
  }
  // OnOpen runs at the end of Open, when both managers exist but no resource has been requested.
  // Close runs after the resource manager is gone and before the packs are.
  virtual void OnOpen() {}
  virtual void Close() {}

  void TearDown() override {
    CResource::SetDeleteImmediately(false);
    ELTimer_SetTimeSource(nullptr);
    g_journal = nullptr;
  }

  // The cast is unchecked. It holds because the factories registered by these fixtures create
  // FakeImage or a class derived from it.
  FakeImage* Get(const std::string& path) {
    return static_cast<FakeImage*>(manager->GetResourcePointer(path.c_str()));
  }
  // The name must be in folded form, lower case with backslashes. Indexing the map adds an empty
  // entry for an unknown name, so a check that the journal is empty has to come before a call to
  // this.
  size_t Loads(const std::string& name) { return journal.loads[name].size(); }

  Journal journal;
  TempDir dir;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CResourceManager> manager;
};

TEST_F(ResourceManagerTest, PathsFoldToOneObjectPerFileAndUnknownKindsAreRefused) {
  Run([&] {
    FakeImage* tree = Get("d:/Data/Tree.DDS");
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(tree->GetFileName(), "d:\\data\\tree.dds");
    EXPECT_EQ(tree->GetState(), CResource::STATE_EMPTY);  // asking does not read
    EXPECT_TRUE(journal.loads.empty());

    // Each row is one lookup: whether an object comes back, which earlier object it must be, and
    // what is traced. An empty trace means that nothing at all may be written, while a given one
    // only has to be contained in the output.
    struct Case {
      const char* name;
      const char* path;
      bool found;
      const char* sameAs;  // path of an earlier object it must be, or null
      std::string trace;
    };
    const Case kCases[] = {
        {"other separators and case", "D:\\data\\tree.dds", true, "d:/Data/Tree.DDS", ""},
        {"mixed separators", "d:\\DATA/tree.Dds", true, "d:/Data/Tree.DDS", ""},
        {"long extension cut to eight", "ui/x.ABCDEFGHIJ", true, nullptr, ""},
        {"same first eight", "ui/y.abcdefghzz", true, nullptr, ""},
        {"no dot", "data/readme", false, nullptr,
         "ResourceManager::GetResourcePointer: NOT SUPPORT FILE data\\readme"},
        {"unknown extension", "sound/Hit.WAV", false, nullptr,
         "ResourceManager::GetResourcePointer: NOT SUPPORT FILE sound\\hit.wav"},
        {"null factory", "a.nul", false, nullptr, "NOT SUPPORT FILE a.nul"},
        {"dot only in a directory", "v1.5/file", false, nullptr, "NOT SUPPORT FILE v1.5\\file"},
        {"empty", "", false, nullptr, "CResourceManager::GetResourcePointer: filename error!"},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      testing::internal::CaptureStderr();
      FakeImage* r = Get(c.path);
      const std::string trace = testing::internal::GetCapturedStderr();
      EXPECT_EQ(r != nullptr, c.found);
      if (c.sameAs) {
        EXPECT_EQ(r, Get(c.sameAs));
      }
      if (c.trace.empty()) {
        EXPECT_EQ(trace, "");
      } else {
        EXPECT_TRUE(Has(trace, c.trace));
      }
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager->GetResourcePointer(nullptr), nullptr);
    EXPECT_TRUE(Has(testing::internal::GetCapturedStderr(), "filename error!"));
    EXPECT_EQ(manager->GetTypeResourcePointer("D:/DATA/TREE.DDS", -1), tree);
    // The tree and the two files with long extensions make three. The other spellings of the tree
    // added no object, and the refused paths left no entry behind.
    EXPECT_EQ(manager->GetResourceCount(), 3u);
  });
}

// Paths come from data files and scripts; they used to be folded into a fixed 256-byte buffer.
TEST_F(ResourceManagerTest, PathsLongerThanTheOldBufferKeepTheirWholeName) {
  Run([&] {
    // The two paths differ only after 301 characters, so any shortening to 256 would make them the
    // same key and return one object for both.
    const std::string stem(300, 'D');
    const std::string a = stem + "/A.dds";
    const std::string b = stem + "/B.dds";
    FakeImage* ra = Get(a);
    FakeImage* rb = Get(b);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_NE(ra, rb);
    EXPECT_EQ(ra->GetFileNameString(), std::string(300, 'd') + "\\a.dds");
    EXPECT_EQ(Get(std::string(4000, 'q') + ".TGA")->GetFileNameString(), std::string(4000, 'q') + ".tga");
  });
}

// Folding must not go through storage shared by callers. The paths grow from 100 to 697 repeated
// letters, so a result mixed from two threads would show up as a wrong name or a wrong length.
TEST_F(ResourceManagerTest, TwoThreadsFoldDifferentPathsAtOnce) {
  Run([&] {
    constexpr int kPerThread = 200;
    std::latch start(2);
    // One list per thread, so the workers need no lock; they are read only after both joins.
    // Failures are gathered here and checked on the main thread.
    std::vector<std::string> errors[2];
    auto worker = [&](int id) {
      start.arrive_and_wait();
      for (int i = 0; i < kPerThread; ++i) {
        const std::string path = "T" + std::to_string(id) + "/" + std::string(100 + i * 3, 'X') + ".DDS";
        std::string expected = path;
        // Folds the path independently of the manager, so the comparison does not rely on the code
        // under test.
        for (char& ch : expected) ch = ch == '/' ? '\\' : static_cast<char>(std::tolower(ch));
        CResource* r = manager->GetResourcePointer(path.c_str());
        if (!r || r->GetFileNameString() != expected) errors[id].push_back(path);
      }
    };
    std::thread t0(worker, 0), t1(worker, 1);
    t0.join();
    t1.join();
    EXPECT_TRUE(errors[0].empty());
    EXPECT_TRUE(errors[1].empty());
    // Two threads with 200 paths each make 400 objects, since the thread number in the first
    // directory keeps the two sets apart.
    EXPECT_EQ(manager->GetResourceCount(), 2u * kPerThread);
  });
}

TEST_F(ResourceManagerTest, TwoThreadsAskingForOnePathGetOneObject) {
  Run([&] {
    constexpr int kPaths = 300;
    std::latch start(2);
    std::vector<CResource*> got[2];
    auto worker = [&](int id) {
      start.arrive_and_wait();
      for (int i = 0; i < kPaths; ++i) {
        // The threads spell the same file differently, so they meet at one key only after folding,
        // and the lookup and the insertion have to act as one step for both to get the same
        // pointer.
        const std::string path = (id ? "D:/Shared/" : "d:\\shared\\") + std::to_string(i) + ".Dds";
        got[id].push_back(manager->GetResourcePointer(path.c_str()));
      }
    };
    std::thread t0(worker, 0), t1(worker, 1);
    t0.join();
    t1.join();
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(manager->GetResourceCount(), static_cast<size_t>(kPaths));
    // A thread that lost the race and threw away its own copy would also return equal pointers;
    // the deletion count rules that out.
    EXPECT_EQ(journal.deleted, 0);  // no object was made twice
  });
}

// Covers the ways a first reference can end: bytes accepted, bytes refused, file missing and
// refused, and file missing but accepted by the resource itself. In the last case OnLoad gets null
// data and its result still decides the state.
TEST_F(ResourceManagerTest, FirstReferenceLoadsThroughThePackManager) {
  Run([&] {
    struct Case {
      const char* name;
      const char* path;
      int state;
      std::vector<std::string> loads;
      std::string trace;
    };
    const Case kCases[] = {
        {"in the archive", "DATA/Tree.dds", CResource::STATE_EXIST, {"tree pixels"}, ""},
        {"stored with its drive",
         "D:\\Vorn Work\\UI\\Button.TGA",
         CResource::STATE_EXIST,
         {"button pixels"},
         ""},
        {"bytes refused",
         "data/bad.dds",
         CResource::STATE_ERROR,
         {"bad"},
         "CResource::Load Error data\\bad.dds\n"},
        {"missing, refused",
         "data/gone.dds",
         CResource::STATE_ERROR,
         {"<none>"},
         "CResource::Load file not exist data\\gone.dds\n"},
        {"missing, accepted", "data/optional.dds", CResource::STATE_EXIST, {"<none>"}, ""},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      FakeImage* r = Get(c.path);
      ASSERT_NE(r, nullptr);
      testing::internal::CaptureStderr();
      r->AddReference();
      r->AddReference();  // only the first reference loads
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace);
      EXPECT_EQ(r->GetState(), c.state);
      // True in the failed cases as well, so IsData cannot be used to tell whether a load
      // succeeded; the state does that.
      EXPECT_EQ(r->IsData(), true);
      EXPECT_EQ(journal.loads[r->GetFileName()], c.loads);
      r->Release();
      r->Release();
    }

    // A failed load is not retried by the next first reference, only by Reload.
    g_now += 31000;
    // The resources were released at 1000 and fall due at 31000; the clock now stands at 32000, so
    // this Update clears all five.
    manager->Update();
    FakeImage* bad = Get("data/bad.dds");
    EXPECT_EQ(bad->GetState(), CResource::STATE_EMPTY);  // cleared after the delay like any other
    // Clearing put the state back to empty, so this first reference reads the file again: one load
    // from the table above and one now. The Load call that follows finds the error state and reads
    // nothing.
    bad->AddReference();
    EXPECT_EQ(Loads("data\\bad.dds"), 2u);
    bad->Load();
    EXPECT_EQ(Loads("data\\bad.dds"), 2u);
    testing::internal::CaptureStderr();
    bad->Reload();
    // The whole trace is compared: a reload that fails writes only its own line and not the load
    // error line that a first reference writes.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CResource::Reload data\\bad.dds\n");
    EXPECT_EQ(Loads("data\\bad.dds"), 3u);
    EXPECT_EQ(bad->GetState(), CResource::STATE_ERROR);
    bad->Release();
  });
}

TEST_F(ResourceManagerTest, ReleasedResourceKeepsItsDataForThirtySeconds) {
  Run([&] {
    // The clock starts at 1000. The first release falls due at 31000, which the updates at 30999
    // and 31000 probe from both sides; the second release, at 36000, falls due at 66000 and is
    // probed at 65999 and 66000.
    FakeImage* tree = Get("data/tree.dds");
    tree->AddReference();
    tree->Release();
    EXPECT_EQ(manager->GetDeletingCount(), 1u);

    // Taken again within the delay: no second read.
    g_now += 29999;
    manager->Update();
    EXPECT_EQ(tree->GetState(), CResource::STATE_EXIST);
    // Taking the resource again does not remove its waiting entry, which is why the next step has
    // to check that a due entry spares a referenced resource.
    tree->AddReference();
    EXPECT_EQ(Loads("data\\tree.dds"), 1u);
    EXPECT_EQ(tree->ResourceManagerBytes(), "tree pixels");

    // The entry fell due while the resource was referenced: it is dropped but the data stays.
    g_now += 1;
    manager->Update();
    EXPECT_EQ(manager->GetDeletingCount(), 0u);
    EXPECT_EQ(tree->GetState(), CResource::STATE_EXIST);

    // Released again: the deadline runs from this release, not the first.
    g_now += 5000;
    tree->Release();
    g_now += 29999;
    manager->Update();
    EXPECT_EQ(tree->GetState(), CResource::STATE_EXIST);
    g_now += 1;
    manager->Update();
    EXPECT_EQ(tree->GetState(), CResource::STATE_EMPTY);
    EXPECT_EQ(journal.clears["data\\tree.dds"], 1);

    // Same object, loaded again on its next first reference.
    EXPECT_EQ(Get("DATA\\TREE.DDS"), tree);
    // The reference is dropped when the body returns, which is before Run destroys the manager, so
    // the pointer never outlives its object.
    CRef<FakeImage> ref(tree);
    EXPECT_EQ(Loads("data\\tree.dds"), 2u);
    EXPECT_EQ(tree->ResourceManagerBytes(), "tree pixels");
  });
}

TEST_F(ResourceManagerTest, ReservingAgainKeepsTheEarlierDeadline) {
  Run([&] {
    FakeImage* tree = Get("data/tree.dds");
    tree->AddReference();
    tree->Release();
    // The releases are at 1000 and 21000. Update runs at 31000, which is due for the first but
    // would be 20 seconds early for the second.
    g_now += 20000;
    tree->AddReference();
    tree->Release();  // already waiting: deadline stays at the first release + 30 s
    g_now += 10000;
    manager->Update();
    EXPECT_EQ(tree->GetState(), CResource::STATE_EMPTY);
  });
}

TEST_F(ResourceManagerTest, AtMostThirtyReleasesPerUpdate) {
  Run([&] {
    std::vector<FakeImage*> all;
    for (int i = 0; i < 40; ++i) {
      all.push_back(Get("many/" + std::to_string(i) + ".dds"));
      all.back()->AddReference();
    }
    for (FakeImage* r : all) r->Release();
    auto cleared = [&] {
      int n = 0;
      for (FakeImage* r : all) n += r->GetState() == CResource::STATE_EMPTY;
      return n;
    };
    g_now += 30000;
    manager->Update();
    EXPECT_EQ(cleared(), 30);
    EXPECT_EQ(manager->GetDeletingCount(), 10u);
    // The clock has not moved: the ten left over were already due and were held back only by the
    // limit of thirty, so the next call takes them.
    manager->Update();
    EXPECT_EQ(cleared(), 40);
    EXPECT_EQ(manager->GetDeletingCount(), 0u);
  });
}

TEST_F(ResourceManagerTest, ImmediateModeClearsOnLastRelease) {
  Run([&] {
    FakeImage* tree = Get("data/tree.dds");
    tree->AddReference();
    // Set after the reference was taken, which shows that the mode is consulted at the release and
    // not at the load.
    CResource::SetDeleteImmediately(true);
    tree->Release();
    EXPECT_EQ(tree->GetState(), CResource::STATE_EMPTY);
    EXPECT_EQ(manager->GetDeletingCount(), 0u);
    EXPECT_EQ(journal.deleted, 0);  // objects go only with the table
  });
}

TEST_F(ResourceManagerTest, StaticCacheKeysThePathAsGiven) {
  Run([&] {
    manager->LoadStaticCache("data/tree.dds");
    // The same spelling is found in the cache and takes no second reference. The upper-case
    // spelling below is a new cache entry for the same object, so there are two entries and two
    // references but still one load.
    manager->LoadStaticCache("data/tree.dds");
    FakeImage* tree = Get("data/tree.dds");
    EXPECT_EQ(tree->GetReferenceCount(), 1);
    EXPECT_EQ(tree->GetState(), CResource::STATE_EXIST);
    manager->LoadStaticCache("DATA/TREE.DDS");
    EXPECT_EQ(tree->GetReferenceCount(), 2);
    EXPECT_EQ(manager->GetStaticCacheCount(), 2u);
    EXPECT_EQ(Loads("data\\tree.dds"), 1u);

    testing::internal::CaptureStderr();
    manager->LoadStaticCache("sound/a.wav");
    EXPECT_TRUE(Has(testing::internal::GetCapturedStderr(),
                    "CResourceManager::LoadStaticCache sound/a.wav - FAILED"));
    EXPECT_EQ(manager->GetStaticCacheCount(), 2u);

    // Never released by the delay.
    g_now += 100000;
    manager->Update();
    EXPECT_EQ(tree->GetState(), CResource::STATE_EXIST);
  });
}

TEST_F(ResourceManagerTest, InsertingATakenKeyKeepsTheRegisteredObject) {
  Run([&] {
    FakeImage* tree = Get("data/tree.dds");
    // The key is the checksum of the folded path, whose length is 13 characters; the separator has
    // to be the backslash or the key would not match the registered entry.
    const uint32_t key = GetCRC32("data\\tree.dds", 13);
    testing::internal::CaptureStderr();
    // The manager takes ownership of the object passed in. On a taken key it deletes that object
    // and returns the registered one, so the caller must go on with the return value and not with
    // its own pointer.
    EXPECT_EQ(manager->InsertResourcePointer(key, new FakeImage("duplicate")), tree);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CResource::InsertResourcePointer: duplicate is already registered\n");
    EXPECT_EQ(journal.deleted, 1);
  });
}

// Follows the shutdown order: DestroyDeletingList first clears what is waiting and drops the
// static cache, then Destroy deletes the objects. Each of the three resources stands for one kind
// of holder: the delay, the static cache and a caller.
TEST_F(ResourceManagerTest, ShutdownClearsWaitingAndStaticResourcesThenDeletesAll) {
  Run([&] {
    FakeImage* waiting = Get("data/tree.dds");
    waiting->AddReference();
    waiting->Release();
    manager->LoadStaticCache("d:/vorn work/ui/button.tga");
    FakeImage* held = Get("many/1.dds");
    held->AddReference();

    testing::internal::CaptureStderr();
    manager->DestroyDeletingList();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CResourceManager::__DestroyDeletingResourceMap 1\n");
    // From here on there is no delay, which is why the static resource below is already empty and
    // the held one clears on its last release without an Update.
    EXPECT_TRUE(CResource::IsDeleteImmediately());
    EXPECT_EQ(waiting->GetState(), CResource::STATE_EMPTY);
    EXPECT_EQ(Get("d:/vorn work/ui/button.tga")->GetState(), CResource::STATE_EMPTY);
    EXPECT_EQ(manager->GetStaticCacheCount(), 0u);
    EXPECT_EQ(held->GetState(), CResource::STATE_EXIST);

    held->Release();  // now cleared at once
    EXPECT_EQ(held->GetState(), CResource::STATE_EMPTY);

    testing::internal::CaptureStderr();
    manager->Destroy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CResourceManager::__DestroyResourceMap 3\n");
    EXPECT_EQ(journal.deleted, 3);
    EXPECT_EQ(manager->GetResourceCount(), 0u);
  });
}

TEST_F(ResourceManagerTest, BackgroundRequestsAreQueuedOncePerPath) {
  Run([&] {
    // The loading thread is a static member, so its counter may not start at zero; the test
    // compares differences.
    const size_t before = CResourceManager::ms_loadingThread.GetRequestCount();
    FakeImage* tree = Get("data/tree.dds");
    // Keeps the tree loaded during the test. Of the three paths pushed, this one needs no request,
    // which leaves two.
    CRef<FakeImage> loaded(tree);
    std::set<std::string> paths = {"data/tree.dds", "Data/Queued.dds", "data/other.dds"};
    manager->PushBackgroundLoadingSet(paths);
    testing::internal::CaptureStderr();
    manager->Update();
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CResourceManager::ms_loadingThread.GetRequestCount(), before + 2);
    // In this setup each request also traces a semaphore error, so counting those lines gives a
    // second tally of the requests that does not depend on the counter.
    size_t count = 0;
    for (size_t at = trace.find("CFileLoaderThread::Request: ReleaseSemaphore error");
         at != std::string::npos;
         at = trace.find("CFileLoaderThread::Request: ReleaseSemaphore error", at + 1))
      ++count;
    EXPECT_EQ(count, 2u);

    manager->PushBackgroundLoadingSet(paths);
    manager->Update();
    // The second push brings the same paths while their requests are still outstanding, so the
    // counter must not move.
    EXPECT_EQ(CResourceManager::ms_loadingThread.GetRequestCount(), before + 2);
  });
}

// The data-loading thread pushes paths while the game thread's Update works through the waiting set:
// every path is requested exactly once, none is lost or requested twice.
TEST_F(ResourceManagerTest, BackgroundPathsPushedDuringUpdatesAreEachRequestedOnce) {
  Run([&] {
    constexpr int kRounds = 100;
    constexpr int kPathsPerRound = 4;
    const size_t before = CResourceManager::ms_loadingThread.GetRequestCount();
    std::latch start(2);
    std::atomic<bool> pushed{false};
    // Each request traces a line; they stay on standard error, where a race report must be seen too.
    std::thread loader([&] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // Each round brings new paths and repeats some of the previous round's.
        std::set<std::string> paths;
        // Round r pushes numbers 2r to 2r + 3, so the first two repeat the last two of the round
        // before.
        for (int i = 0; i < kPathsPerRound; ++i) paths.insert("bg/" + std::to_string(round * 2 + i) + ".dds");
        manager->PushBackgroundLoadingSet(paths);
      }
      // Set after the last push, so the loop below cannot stop while paths are still being added.
      // A final Update after the join collects whatever arrived after the loop's last pass.
      pushed = true;
    });
    start.arrive_and_wait();
    while (!pushed) manager->Update();
    loader.join();
    manager->Update();

    // The rounds cover the numbers 0 to 201: 100 * 2 + 4 - 2 = 202 different paths.
    const size_t distinct = kRounds * 2 + kPathsPerRound - 2;
    EXPECT_EQ(CResourceManager::ms_loadingThread.GetRequestCount(), before + distinct);
  });
}

// Test double of the model subsystem: a parsed file is a numbered record; the parse takes as many
// game-clock milliseconds as the file's first byte says ('0' to '9'); "x" does not parse.
struct ModelFiles {
  struct File {
    int id;
  };
  int parses = 0;
  int nextId = 1;
  std::vector<std::pair<int, bool>> loadNews;  // file id, shared
  std::vector<std::string> frees;              // "s<section>:<id>" and "f:<id>"
  bool refuseLoad = false;
  std::vector<std::unique_ptr<File>> owned;  // files handed over for good (the thing frees them)
  // What a load keeps for itself while it runs (as the model layer keeps the model-local path), and
  // the loads that found it changed by another, or found another load running.
  std::string loading;
  int overlaps = 0;
  std::atomic<int> inFlight{0};
};
ModelFiles* g_models = nullptr;

// The real file type is never looked into here. The pointer is a ModelFiles::File cast on the way
// out of the parser and cast back, so it must not be passed anything the fake parser did not make.
int IdOf(granny_file* f) {
  return reinterpret_cast<ModelFiles::File*>(f)->id;
}

// The entries are matched by position: parse a file, hand it to its resource, free a file, free
// one section of a file. They work on g_models, which therefore has to be set before the first
// load and stay set until the manager is gone.
const SModelFileFunctions kModelFunctions = {
    [](unsigned size, const void* data) -> granny_file* {
      ++g_models->parses;
      const char first = static_cast<const char*>(data)[0];
      if (size < 1 || first < '0' || first > '9') return nullptr;
      // Moves the fake clock on by the leading digit, so "3 slow" seems to take 3 ms and "0 fast"
      // none. A caller that reads the clock before and after the parse sees exactly that duration.
      g_now += static_cast<uint32_t>(first - '0');
      return reinterpret_cast<granny_file*>(new ModelFiles::File{g_models->nextId++});
    },
    [](CResource* thing, granny_file* file, bool shared) {
      // A result other than zero means another load is between this line and the matching
      // decrement. The yield invites the other thread to run there, and the name check catches one
      // that overwrote the shared string.
      if (g_models->inFlight.fetch_add(1) != 0) ++g_models->overlaps;
      g_models->loading = thing->GetFileNameString();
      std::this_thread::yield();
      if (g_models->loading != thing->GetFileNameString()) ++g_models->overlaps;
      g_models->inFlight.fetch_sub(1);
      // Noted before the refusal below, so refused loads are listed as well.
      g_models->loadNews.emplace_back(IdOf(file), shared);
      if (g_models->refuseLoad) return false;
      // An unshared file now belongs to its resource. It is kept here and later deleted without an
      // entry in frees, so frees lists just what the manager itself released.
      if (!shared) g_models->owned.emplace_back(reinterpret_cast<ModelFiles::File*>(file));
      return true;
    },
    [](granny_file* file) {
      // The number is read from the file, so it has to be recorded before the delete.
      g_models->frees.push_back("f:" + std::to_string(IdOf(file)));
      delete reinterpret_cast<ModelFiles::File*>(file);
    },
    [](granny_file* file, int section) {
      g_models->frees.push_back("s" + std::to_string(section) + ":" + std::to_string(IdOf(file)));
    },
};

class FakeThing : public FakeImage {
 public:
  using FakeImage::FakeImage;
  static CResource* New(const char* path) { return new FakeThing(path); }

 protected:
  bool OnIsType(int type) override {
    // Claims the graphic thing type on top of what FakeImage accepts. Loads of these resources
    // reach kModelFunctions and not OnLoad, which the tests confirm by an empty journal.
    return type == CResourceManager::GetGraphicThingType() || FakeImage::OnIsType(type);
  }
};

class ModelFileCacheTest : public ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    PlovArchiveWriter writer;
    writer.Add("pc/slow.gr2", ResourceManagerBytes("3 slow"))
        .Add("pc/fast.gr2", ResourceManagerBytes("1 fast"))
        .Add("pc/broken.gr2", ResourceManagerBytes("x broken"));
    // Half of them slow to parse.
    for (int i = 0; i < kManyModels; ++i)
      writer.Add("many/" + std::to_string(i) + ".gr2", ResourceManagerBytes(i % 2 ? "3 slow" : "0 fast"));
    ASSERT_TRUE(writer.WriteTo(dir.file("models.plv")));
  }
  void OnOpen() override {
    g_models = &models;
    // The functions and g_models have to be in place before the first model is referenced; Close
    // takes both away again once the manager has used them for the last time.
    CResourceManager::SetModelFileFunctions(&kModelFunctions);
    manager->RegisterResourceNewFunctionPointer("gr2", FakeThing::New);
    ASSERT_TRUE(packs->RegisterPack(dir.file("models.plv").c_str(), "*"));
  }
  // After the manager, which frees the cached files.
  void Close() override {
    CResourceManager::SetModelFileFunctions(nullptr);
    g_models = nullptr;
  }

  // Takes and drops the model, then lets the delay clear it.
  CResource* LoadAndExpire(const char* path) {
    CResource* r = manager->GetResourcePointer(path);
    r->AddReference();
    // Read while the reference is held, because the expiry below sets the state back to empty.
    // Callers find it in lastState, which tells them how the load ended.
    const int state = r->GetState();
    r->Release();
    g_now += 30000;
    manager->Update();
    EXPECT_EQ(r->GetState(), CResource::STATE_EMPTY);
    lastState = state;
    return r;
  }

  static constexpr int kManyModels = 60;
  ModelFiles models;
  int lastState = -1;
};

TEST_F(ModelFileCacheTest, SlowParsesAreKeptAndReused) {
  Run([&] {
    LoadAndExpire("pc/slow.gr2");
    EXPECT_EQ(lastState, CResource::STATE_EXIST);
    LoadAndExpire("PC/Slow.GR2");
    EXPECT_EQ(lastState, CResource::STATE_EXIST);
    EXPECT_EQ(models.parses, 1);
    // File 1 is handed over twice and marked as shared both times: the second load finds the
    // parsed file under the folded name although the path was spelled differently.
    EXPECT_EQ(models.loadNews, (std::vector<std::pair<int, bool>>{{1, true}, {1, true}}));
    EXPECT_EQ(manager->GetModelFileCacheCount(), 1u);
    EXPECT_TRUE(journal.loads.empty());  // models do not take the plain load

    // Destroyed inside the body so that the frees can be checked while the model functions are
    // still set. The order is fixed: four sections first, then the file that contains them.
    manager.reset();
    EXPECT_EQ(models.frees, (std::vector<std::string>{"s1:1", "s2:1", "s4:1", "s5:1", "f:1"}));
  });
}

TEST_F(ModelFileCacheTest, FastParsesAreOwnedByTheirResource) {
  Run([&] {
    LoadAndExpire("pc/fast.gr2");
    LoadAndExpire("pc/fast.gr2");
    EXPECT_EQ(models.parses, 2);
    // Each load parsed anew and got its own number, and neither file was marked as shared, so the
    // manager has nothing to free at the end.
    EXPECT_EQ(models.loadNews, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}}));
    EXPECT_EQ(manager->GetModelFileCacheCount(), 0u);
    manager.reset();
    EXPECT_TRUE(models.frees.empty());
  });
}

TEST_F(ModelFileCacheTest, FailuresLeaveNothingCached) {
  Run([&] {
    testing::internal::CaptureStderr();
    LoadAndExpire("pc/broken.gr2");
    EXPECT_EQ(lastState, CResource::STATE_ERROR);
    // The parse now succeeds and the hand-over fails. The manager still owns the file at that
    // point and must free it whole, without caching it and without freeing sections first.
    models.refuseLoad = true;
    LoadAndExpire("pc/slow.gr2");
    EXPECT_EQ(lastState, CResource::STATE_ERROR);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Has(trace, "CResource::Load Error pc\\broken.gr2\n"));
    EXPECT_TRUE(Has(trace, "CResource::Load Error pc\\slow.gr2\n"));
    // The broken file consumed no number, so the slow one that was refused is number 1.
    EXPECT_EQ(models.frees, std::vector<std::string>{"f:1"});
    EXPECT_EQ(manager->GetModelFileCacheCount(), 0u);
    EXPECT_EQ(manager->LoadGraphicThing(nullptr, 4, "3abc", "x"), false);
    // A null resource and a size of zero are both turned down before the parser is called, so the
    // parse count stays at the two from above.
    EXPECT_EQ(manager->LoadGraphicThing(manager->GetResourcePointer("pc/fast.gr2"), 0, "3abc", "x"), false);
    EXPECT_EQ(models.parses, 2);
  });
}

// The game thread and the data-loading thread both load models: their loads take turns, so the
// model-file cache and what a load keeps for itself while it runs are never shared mid-load.
TEST_F(ModelFileCacheTest, TwoThreadsLoadModelsAtOnce) {
  Run([&] {
    std::vector<CResource*> things;
    // The objects are made before the threads start, so what runs concurrently is the loading and
    // not the lookup.
    for (int i = 0; i < kManyModels; ++i)
      things.push_back(manager->GetResourcePointer(("many/" + std::to_string(i) + ".gr2").c_str()));
    std::latch start(2);
    int failed[2] = {0, 0};
    auto worker = [&](int id) {
      start.arrive_and_wait();
      // Steps of two give thread 0 the even, fast models and thread 1 the odd, slow ones. No
      // resource is touched by both, so an overlap can only come from state that loads share.
      for (int i = id; i < kManyModels; i += 2) {
        things[i]->AddReference();
        if (things[i]->GetState() != CResource::STATE_EXIST) ++failed[id];
      }
    };
    std::thread t0(worker, 0), t1(worker, 1);
    t0.join();
    t1.join();
    EXPECT_EQ(failed[0] + failed[1], 0);
    EXPECT_EQ(models.overlaps, 0);
    EXPECT_EQ(models.parses, kManyModels);
    EXPECT_EQ(manager->GetModelFileCacheCount(), static_cast<size_t>(kManyModels / 2));
    manager.reset();
    // Thirty cached files with four sections and the file itself make 150 calls.
    EXPECT_EQ(models.frees.size(), 5u * kManyModels / 2) << "four sections and the file of each slow one";
  });
}

// A test double with the default self-destruction, counting how often it ran.
class Counted : public CReferenceObject {
 public:
  explicit Counted(int* constructs, int* destructs) : m_constructs(constructs), m_destructs(destructs) {}

 protected:
  void OnConstruct() override {
    ++*m_constructs;
    CReferenceObject::OnConstruct();
  }
  // The base version is deliberately not called: the test objects live on the stack and must not
  // be deleted by their last release.
  void OnSelfDestruct() override { ++*m_destructs; }  // kept alive for the checks

 private:
  int* m_constructs;
  int* m_destructs;
};

TEST(ReferenceObjectTest, RefTakesTheNewObjectBeforeReleasingTheOld) {
  int constructs = 0, destructs = 0;
  Counted a(&constructs, &destructs), b(&constructs, &destructs);
  {
    CRef<Counted> r1(&a);
    EXPECT_EQ(a.GetReferenceCount(), 1);
    // Releasing the old object first would take the count from 1 to 0 and destroy the object that
    // is about to be assigned; taking the new reference first goes from 1 to 2 and back.
    r1 = &a;  // the same object: never drops to 0
    EXPECT_EQ(destructs, 0);
    EXPECT_EQ(constructs, 1);
    CRef<Counted> r2(r1);
    EXPECT_EQ(a.GetReferenceCount(), 2);
    r2 = &b;
    EXPECT_EQ(a.GetReferenceCount(), 1);
    EXPECT_EQ(b.GetReferenceCount(), 1);
  }
  // Leaving the block drops r2 and r1, the last references to b and a, so each object reaches zero
  // once.
  EXPECT_EQ(destructs, 2);
  EXPECT_TRUE(a.canDestroy());
  a.AddReferenceOnly();
  EXPECT_EQ(constructs, 2);  // only b's first reference; AddReferenceOnly skips OnConstruct
}

// Releasing with no reference left used to run the destruction a second time (a double free).
TEST(ReferenceObjectTest, ReleaseWithoutAReferenceIsIgnored) {
  // Runs in a child process because a build with assertions aborts at the second Release, which
  // would otherwise end the whole test run.
  const nerim::test::ChildResult r = nerim::test::RunInChild(
      [] {
        int constructs = 0, destructs = 0;
        Counted a(&constructs, &destructs);
        a.AddReference();
        a.Release();
        testing::internal::CaptureStderr();
        a.Release();  // stops here where assertions are compiled in
        const std::string trace = testing::internal::GetCapturedStderr();
        // The extra release must leave the count at 0 rather than below it, must not run the
        // destruction again, and must say so in the trace. The result travels back as the exit
        // code.
        const bool ok = destructs == 1 && a.GetReferenceCount() == 0 &&
                        trace.find("CReferenceObject::Release: no reference left") != std::string::npos;
        return ok ? 0 : 1;
      },
      30000);
#ifdef NDEBUG
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);
#else
  // With assertions compiled in, the child must die from the abort signal and never reach its
  // return statement.
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGABRT);
#endif
}

}  // namespace
