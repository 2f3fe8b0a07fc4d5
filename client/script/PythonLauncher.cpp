/*
 * Hosts the script interpreter for the game: it fixes the library paths, starts and stops the
 * interpreter, runs script text and turns a pending script error into one log report. The
 * constructor records the starting thread as owner, Create() then prepares the namespace
 * dictionary, and RunFile() passes pack data to RunMemoryTextFile(), which compiles and runs it
 * there. Scripts share that one dictionary, so names set by one remain for the next. Create() and
 * RunMemoryTextFile() refuse other threads by comparing against the recorded id, and Clear()
 * resets both the id and the borrowed pointers.
 */
#include "PythonLauncher.h"

#include <frameobject.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "MappedFile.h"
#include "NerimTrace.h"
#include "VornPackManager.h"

// The interpreter's installation is "lib" under the working directory (the data directory), not
// wherever the executable lies: these take the place of the interpreter's own search. They live
// in this file so that every program that starts the interpreter through the host links them
// before the interpreter's archive, whose own versions are then never taken.
extern "C" {
char* Py_GetPath() {
  static char path[] = "lib";
  return path;
}
char* Py_GetPrefix() {
  static char prefix[] = "lib";
  return prefix;
}
char* Py_GetExecPrefix() {
  static char prefix[] = "lib";
  return prefix;
}
char* Py_GetProgramFullPath() {
  return Py_GetProgramName();
}
}

namespace {

// The thread that started the interpreter; no thread while none runs.
std::atomic<std::thread::id> g_interpreterThread{};

// A deep recursion would otherwise fill the report with frames and cut off its last line, the
// error itself.
constexpr int kMaxReportedFrames = 24;

// Runs the object's own str(), which may raise; that error is dropped so that a report in progress
// can go on. Null gives empty text.
std::string ObjectText(PyObject* object) {
  if (!object) return "";
  PyObject* text = PyObject_Str(object);
  if (!text) {
    PyErr_Clear();
    return "<unprintable object>";
  }
  std::string out(PyString_AsString(text), static_cast<size_t>(PyString_Size(text)));
  Py_DECREF(text);
  return out;
}

// Falls back to the object's own text when it has no __name__ or the name isn't a plain string.
std::string TypeName(PyObject* type) {
  PyObject* name = PyObject_GetAttrString(type, "__name__");
  if (!name) {
    PyErr_Clear();
    return ObjectText(type);
  }
  std::string out = PyString_Check(name) ? PyString_AsString(name) : ObjectText(name);
  Py_DECREF(name);
  return out;
}

void AppendFrames(std::string& out, PyObject* traceback) {
  std::vector<PyTracebackObject*> frames;
  for (auto* tb = reinterpret_cast<PyTracebackObject*>(traceback); tb; tb = tb->tb_next) frames.push_back(tb);
  if (frames.empty()) return;
  out += "Traceback (most recent call last):\n";
  // The chain runs from the outermost call to the innermost, so the frames skipped are the oldest.
  // With 30 frames, first is 6 and frames 6 to 29 are written after "6 earlier frames".
  size_t first = 0;
  if (frames.size() > kMaxReportedFrames) {
    first = frames.size() - kMaxReportedFrames;
    out += "  ... " + std::to_string(first) + " earlier frames\n";
  }
  for (size_t i = first; i < frames.size(); ++i) {
    PyCodeObject* code = frames[i]->tb_frame->f_code;
    out += "  File \"" + ObjectText(code->co_filename) + "\", line " + std::to_string(frames[i]->tb_lineno) +
           ", in " + ObjectText(code->co_name) + "\n";
  }
}

// A compile error's place: file, line and the offending text with a caret under the column.
void AppendSyntaxPlace(std::string& out, PyObject* value) {
  // Gives a new reference, or null with the error cleared, so a missing attribute only leaves its
  // part out; hence the Py_XDECREF calls at the end.
  auto attr = [value](const char* name) {
    PyObject* v = PyObject_GetAttrString(value, name);
    if (!v) PyErr_Clear();
    return v;
  };
  PyObject* filename = attr("filename");
  PyObject* lineno = attr("lineno");
  PyObject* text = attr("text");
  PyObject* offset = attr("offset");
  if (filename && filename != Py_None && lineno && lineno != Py_None) {
    out += "  File \"" + ObjectText(filename) + "\", line " + ObjectText(lineno) + "\n";
    if (text && PyString_Check(text)) {
      std::string line = PyString_AsString(text);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      out += "    " + line + "\n";
      const long column = offset && PyInt_Check(offset) ? PyInt_AsLong(offset) : 0;
      // Columns count from 1: column 5 puts four spaces before the caret. One past the line's end
      // is allowed, for an error found where the text stops; 0 stands for no usable column.
      if (column > 0 && static_cast<size_t>(column) <= line.size() + 1) {
        out += "    " + std::string(static_cast<size_t>(column - 1), ' ') + "^\n";
      }
    }
  }
  Py_XDECREF(filename);
  Py_XDECREF(lineno);
  Py_XDECREF(text);
  Py_XDECREF(offset);
}

bool RefuseOffThread(const char* what) {
  if (IsInterpreterThread()) return false;
  TraceError("%s: refused: the interpreter belongs to the game thread", what);
  return true;
}

}  // namespace

// A default-constructed id equals no running thread's, so this is false everywhere while no
// interpreter runs. Relaxed order is enough because only the id itself is compared.
bool IsInterpreterThread() {
  return g_interpreterThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void Traceback() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // Takes over the three references and leaves no error pending, so the str() and attribute calls
  // below start clean. SystemExit is logged here like other errors and doesn't end the process.
  PyErr_Fetch(&type, &value, &traceback);
  std::string text;
  if (type) {
    // The error may still be a bare type with a plain value; this makes the value an instance,
    // whose attributes AppendSyntaxPlace() reads.
    PyErr_NormalizeException(&type, &value, &traceback);
    AppendFrames(text, traceback);
    if (value && PyErr_GivenExceptionMatches(type, PyExc_SyntaxError)) AppendSyntaxPlace(text, value);
    text += TypeName(type);
    const std::string message = value && value != Py_None ? ObjectText(value) : "";
    if (!message.empty()) text += ": " + message;
  }
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  PyErr_Clear();  // formatting may have raised again
  LogBoxf("Traceback:\n\n%s\n", text.c_str());
}

CPythonLauncher::CPythonLauncher() {
  Py_Initialize();
  g_interpreterThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

CPythonLauncher::~CPythonLauncher() {
  Clear();
}

void CPythonLauncher::Clear() {
  // Stopping may run script finalizers, so the owner's id is forgotten only afterwards and calls
  // they make back into the host still pass the thread check.
  if (Py_IsInitialized()) Py_Finalize();
  g_interpreterThread.store(std::thread::id(), std::memory_order_relaxed);
  m_poModule = nullptr;
  m_poDic = nullptr;
}

bool CPythonLauncher::Create(const char* programName) {
  if (RefuseOffThread("CPythonLauncher::Create")) return false;
  m_programName = programName ? programName : "";
  // The interpreter keeps this pointer, not the characters, so the text must sit in a member that
  // outlives the Clear() in the destructor.
  Py_SetProgramName(m_programName.data());

  m_poModule = PyImport_AddModule("__main__");
  if (!m_poModule) return false;
  m_poDic = PyModule_GetDict(m_poModule);

  PyObject* builtins = PyImport_ImportModule("__builtin__");
  if (!builtins) {
    PyErr_Clear();
    return false;
  }
  PyModule_AddIntConstant(builtins, "TRUE", 1);
  PyModule_AddIntConstant(builtins, "FALSE", 0);
  // Scripts run with this dictionary as their globals and find built-in names, TRUE and FALSE
  // included, through this entry. The dictionary takes its own reference, so the import's is
  // released next.
  PyDict_SetItemString(m_poDic, "__builtins__", builtins);
  Py_DECREF(builtins);

  for (const char* statement : {"import __main__", "import sys"}) {
    PyObject* result = PyRun_StringFlags(statement, Py_file_input, m_poDic, m_poDic, nullptr);
    if (!result) {
      Traceback();
      return false;
    }
    Py_DECREF(result);
  }
  return true;
}

bool CPythonLauncher::RunFile(const char* fileName) {
  if (!fileName || !CVornPackManager::ms_singleton) return false;
  CMappedFile file;
  const void* data = nullptr;
  if (!CVornPackManager::Instance().Get(file, fileName, &data)) return false;
  // An empty file counts as a failure here, although RunMemoryTextFile() itself accepts zero
  // bytes.
  if (file.Size() == 0) return false;
  // RunMemoryTextFile copies the text before it runs, so the file may go afterwards.
  return RunMemoryTextFile(fileName, file.Size(), data);
}

bool CPythonLauncher::RunMemoryTextFile(const char* fileName, size_t size, const void* data) {
  if (!fileName || (size != 0 && !data)) return false;
  if (RefuseOffThread("CPythonLauncher::RunMemoryTextFile")) return false;
  if (!m_poDic) {
    TraceError("CPythonLauncher::RunMemoryTextFile(%s): the host was not created", fileName);
    return false;
  }
  std::string text(static_cast<const char*>(data), size);  // NUL-terminated by the string

  PyObject* code = Py_CompileStringFlags(text.c_str(), fileName, Py_file_input, nullptr);
  if (!code) {
    Traceback();
    return false;
  }
  // One dictionary serves as globals and locals, so top-level definitions land in "__main__"
  // itself.
  PyObject* result = PyEval_EvalCode(reinterpret_cast<PyCodeObject*>(code), m_poDic, m_poDic);
  Py_DECREF(code);
  if (!result) {
    Traceback();
    return false;
  }
  Py_DECREF(result);
  // Ends an output line that a trailing-comma print left open. A failure here is dropped, since
  // the script itself has succeeded.
  if (Py_FlushLine() != 0) PyErr_Clear();
  return true;
}
