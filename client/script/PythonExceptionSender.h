#pragma once

// Where the text of a script error raised inside a native-to-script call goes. The call glue
// empties the text before the interpreter prints the error and calls Send() afterwards; the
// scripts fill it in between (dbg.RegisterExceptionString from their error printer).

#include <string>

class IPythonExceptionSender {
 public:
  virtual void Send() = 0;
  virtual ~IPythonExceptionSender() = default;

  void Clear() { m_strExceptionString.clear(); }
  void RegisterExceptionString(const char* text) {
    if (text) m_strExceptionString += text;
  }
  const std::string& GetExceptionString() const { return m_strExceptionString; }

 protected:
  std::string m_strExceptionString;
};

// Sends nothing anywhere: the text stays until the next script error clears it.
class CPythonExceptionSender : public IPythonExceptionSender {
 public:
  CPythonExceptionSender() = default;
  void Send() override {}
  ~CPythonExceptionSender() override = default;
};

// The sender in force (absent until set). It must outlive every call into the interpreter.
void SetExceptionSender(IPythonExceptionSender* sender);
IPythonExceptionSender* GetExceptionSender();
