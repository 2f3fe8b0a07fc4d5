#pragma once

// Walks one directory and hands its sub-directories and matching files to the hooks of a derived
// class. Recursion is the derived class's business (its OnFolder walks directory + name again).

#include <windows.h>

class CDir {
 public:
  CDir();
  virtual ~CDir();

  CDir(const CDir&) = delete;
  CDir& operator=(const CDir&) = delete;

  // False when a hook stopped the walk; true otherwise, also when the directory cannot be opened.
  // With useFilter set a file must have the extension filter (any case), or one of two extensions
  // written "ext1;ext2" (exact case). The extension is what follows the first "." of the name.
  bool Create(const char* filter, const char* path, BOOL useFilter = TRUE);

 protected:
  virtual bool OnFolder(const char* filter, const char* directory, const char* name) = 0;
  virtual bool OnFile(const char* directory, const char* name) = 0;

  void Destroy();

  WIN32_FIND_DATAA m_wfd;
  HANDLE m_hFind;
};
