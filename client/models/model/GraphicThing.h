#pragma once

// The resource behind every ".gr2" path: it reads the converted model file, builds one CGrannyModel
// per model and one CGrannyMotion per animation, and then gives back the file sections whose
// contents now live in the models' buffers. A file the resource manager's model-file cache keeps is
// borrowed: neither trimmed nor freed here.
//
// Loads run under the resource manager's load lock (the game thread or the data-loading thread),
// which also guards the model-local path.

#include <memory>
#include <string>

#include "GrannyModel.h"
#include "GrannyMotion.h"
#include "Ref.h"
#include "Resource.h"
#include "granny.h"

// The directory of the last model file loaded by a relative name (up to and including its last
// '\'), where relative texture names are looked up; empty at start.
std::string GetModelLocalPath();

class CGraphicThing : public CResource {
 public:
  typedef CRef<CGraphicThing> TRef;

  static int Type();

  explicit CGraphicThing(const char* fileName);
  ~CGraphicThing() override;

  bool CreateDeviceObjects() override;
  void DestroyDeviceObjects() override;

  // Builds from a file already read (the resource manager's cache path); false for a null file.
  bool LoadNew(granny_file* file, bool borrowed);

  int GetModelCount() const;
  int GetMotionCount() const;
  // No range test.
  CGrannyModel* GetModelPointer(int index) { return &m_models[index]; }
  // Null when the index is not below the motion count, or negative.
  CGrannyMotion* GetMotionPointer(int index);
  bool CheckMotionIndex(int index) const;
  bool IsBorrowed() const { return m_bBorrowed; }
  granny_file* GetGrannyFilePointer() const { return m_pgrnFile; }

 protected:
  bool OnLoad(int size, const void* data) override;
  void OnClear() override;
  bool OnIsEmpty() const override;
  bool OnIsType(int type) override;

 private:
  bool __LoadContents();
  bool __LoadModels();
  bool __LoadMotions();

  granny_file* m_pgrnFile = nullptr;
  granny_file_info* m_pgrnFileInfo = nullptr;
  std::unique_ptr<CGrannyModel[]> m_models;
  std::unique_ptr<CGrannyMotion[]> m_motions;
  bool m_bBorrowed = false;
};
