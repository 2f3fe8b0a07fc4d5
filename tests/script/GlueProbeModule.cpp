// The test-only module glueprobe: each argument reader and the format fixing as scripts see them.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "GlueProbe.h"
#include "NerimTrace.h"
#include "PythonExceptionSender.h"
#include "PythonUtils.h"

namespace nerim::test {

namespace {

// The name of the error pending now (then cleared), or None.
PyObject* TakePending() {
  if (!PyErr_Occurred()) return Py_BuildNone();
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* name = PyString_FromString(PyExceptionClass_Check(type) ? PyExceptionClass_Name(type) : "?");
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  return name;
}

// The overloads of the integer reader, one by one.
bool (*const kGetInteger)(PyObject*, int, int*) = PyTuple_GetInteger;
bool (*const kGetInteger16)(PyObject*, int, unsigned short*) = PyTuple_GetInteger;
bool (*const kGetInteger8)(PyObject*, int, unsigned char*) = PyTuple_GetInteger;

// (answered, value, pending error) as one tuple; value is a new reference.
PyObject* Answer(bool ok, PyObject* value) {
  PyObject* pending = TakePending();  // before anything else can touch the error state
  if (!value) {
    PyErr_Clear();
    value = Py_BuildNone();
  }
  return Py_BuildValue("(ONN)", ok ? Py_True : Py_False, value, pending);
}

template <typename T, typename Reader>
PyObject* ReadNumber(Reader reader, PyObject* tuple, int index, PyObject* preset, const char* format) {
  T value{};
  if (PyFloat_Check(preset)) {
    value = static_cast<T>(PyFloat_AsDouble(preset));
  } else if (preset != Py_None) {
    value = static_cast<T>(PyLong_AsLongLong(preset));
  }
  PyErr_Clear();
  const bool ok = reader(tuple, index, &value);
  PyObject* pending = TakePending();
  PyObject* result = Py_BuildValue(format, value);
  PyObject* answer = Py_BuildValue("(ONN)", ok ? Py_True : Py_False, result, pending);
  return answer;
}

// Read(reader name, argument tuple, index, preset) -> (answered, value, pending error name)
PyObject* probeRead(PyObject*, PyObject* args) {
  const char* name = nullptr;
  PyObject* tuple = nullptr;
  int index = 0;
  PyObject* preset = nullptr;
  if (!PyArg_ParseTuple(args, "sO!iO", &name, &PyTuple_Type, &tuple, &index, &preset)) return nullptr;
  const std::string reader = name;
  if (reader == "GetObject") {
    PyObject* value = preset;
    const bool ok = PyTuple_GetObject(tuple, index, &value);
    Py_INCREF(value);
    return Answer(ok, value);
  }
  if (reader == "GetString") {
    char* value = PyString_Check(preset) ? PyString_AS_STRING(preset) : nullptr;
    const bool ok = PyTuple_GetString(tuple, index, &value);
    return Answer(ok, value ? PyString_FromString(value) : nullptr);
  }
  if (reader == "GetInteger") return ReadNumber<int>(kGetInteger, tuple, index, preset, "i");
  if (reader == "GetLong") return ReadNumber<int>(PyTuple_GetLong, tuple, index, preset, "i");
  if (reader == "GetLongLong") return ReadNumber<long long>(PyTuple_GetLongLong, tuple, index, preset, "L");
  if (reader == "GetUnsignedLong")
    return ReadNumber<unsigned int>(PyTuple_GetUnsignedLong, tuple, index, preset, "I");
  if (reader == "GetUnsignedInteger")
    return ReadNumber<unsigned int>(PyTuple_GetUnsignedInteger, tuple, index, preset, "I");
  if (reader == "GetInteger16") return ReadNumber<unsigned short>(kGetInteger16, tuple, index, preset, "H");
  if (reader == "GetInteger8") return ReadNumber<unsigned char>(kGetInteger8, tuple, index, preset, "B");
  if (reader == "GetByte") return ReadNumber<unsigned char>(PyTuple_GetByte, tuple, index, preset, "B");
  if (reader == "GetFloat") return ReadNumber<float>(PyTuple_GetFloat, tuple, index, preset, "d");
  if (reader == "GetBoolean") {
    bool value = PyObject_IsTrue(preset) == 1;
    const bool ok = PyTuple_GetBoolean(tuple, index, &value);
    PyObject* result = PyBool_FromLong(value);
    return Answer(ok, result);
  }
  PyErr_Format(PyExc_ValueError, "no reader %s", name);
  return nullptr;
}

// FixFormat(format, kinds) -> (format to use, whether it is the given text itself)
PyObject* probeFixFormat(PyObject*, PyObject* args) {
  const char* format = nullptr;
  PyObject* kindTuple = nullptr;
  if (!PyArg_ParseTuple(args, "sO!", &format, &PyTuple_Type, &kindTuple)) return nullptr;
  std::string kinds;
  for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kindTuple); ++i) {
    kinds.push_back(static_cast<char>(PyInt_AsLong(PyTuple_GET_ITEM(kindTuple, i))));
  }
  const char* fixed =
      zibarpy::FixFormat(format, reinterpret_cast<const unsigned char*>(kinds.data()), kinds.size());
  return Py_BuildValue("(sO)", fixed, fixed == format ? Py_True : Py_False);
}

// The value as the float reader would store it.
PyObject* probeAsFloat32(PyObject*, PyObject* args) {
  double value = 0;
  if (!PyArg_ParseTuple(args, "d", &value)) return nullptr;
  return PyFloat_FromDouble(static_cast<float>(value));
}

// BuildException(message or None) -> (answer is None, pending error name)
PyObject* probeBuildException(PyObject*, PyObject* args) {
  PyObject* message = nullptr;
  if (!PyArg_ParseTuple(args, "O", &message)) return nullptr;
  PyErr_SetString(PyExc_KeyError, "left pending before the call");
  PyObject* answer =
      message == Py_None ? Py_BuildException() : Py_BuildException("%s", PyString_AsString(message));
  const bool isNone = answer == Py_None;
  Py_XDECREF(answer);
  PyObject* pending = TakePending();
  return Py_BuildValue("(ON)", isNone ? Py_True : Py_False, pending);
}

PyObject* probeBadArgument(PyObject*, PyObject*) {
  return Py_BadArgument();
}

// What a game's error printer does with the interpreter's error text (the UI floor's dbg module
// does it for the game): hands it to the exception sender and traces it.
PyObject* probeReportError(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BuildException();
  if (IPythonExceptionSender* sender = GetExceptionSender()) sender->RegisterExceptionString(text);
  Trace(text);
  return Py_BuildNone();
}

// Reading() -> whether an argument reader or a snapshot is running now
PyObject* probeReading(PyObject*, PyObject*) {
  return PyBool_FromLong(IsReadingScriptArgument() ? 1 : 0);
}

// Snapshot(list, tuple or dictionary) -> the snapshot's tuple, or None
PyObject* probeSnapshot(PyObject*, PyObject* args) {
  PyObject* value = nullptr;
  if (!PyArg_ParseTuple(args, "O", &value)) return nullptr;
  const CScriptObjectRef snapshot = PyDict_Check(value) ? SnapshotDictItems(value) : SnapshotSequence(value);
  if (!snapshot) return Py_BuildNone();
  PyObject* tuple = snapshot.Get();
  Py_INCREF(tuple);
  return tuple;
}

// Throw(kind) -> never answers: throws std::bad_alloc for "memory", std::runtime_error otherwise
PyObject* probeThrow(PyObject*, PyObject* args) {
  char* kind = nullptr;
  if (!PyTuple_GetString(args, 0, &kind)) return Py_BuildException();
  if (std::string(kind) == "memory") throw std::bad_alloc();
  throw std::runtime_error(kind);
}

// A native record the way a game feature keeps one: texts and the only reference to a script object.
struct SProbeRecord {
  std::string name = "a record's name, well past the length kept inside a string";
  std::string bytes = std::string("bytes") + '\0' + "with a NUL, well past the length kept inside a string";
  CScriptObjectRef object;
};
SProbeRecord* g_record = nullptr;

// MakeRecord() -> None: a new record, its object a text of 600 bytes (freed to the system's heap).
PyObject* probeMakeRecord(PyObject*, PyObject*) {
  delete g_record;
  g_record = new SProbeRecord;
  g_record->object = CScriptObjectRef::Adopt(PyString_FromString(std::string(600, 'x').c_str()));
  return Py_BuildNone();
}

// DropRecord() -> None: the record freed, its object's reference dropped.
PyObject* probeDropRecord(PyObject*, PyObject*) {
  delete g_record;
  g_record = nullptr;
  return Py_BuildNone();
}

// RecordAnswer() -> (bytes, name, None, object) read in place from the record; None without one.
PyObject* probeRecordAnswer(PyObject*, PyObject*) {
  if (!g_record) return Py_BuildNone();
  return ZibarPy_BuildValue("(s#zzO)", g_record->bytes.data(), static_cast<int>(g_record->bytes.size()),
                            g_record->name.c_str(), static_cast<const char*>(nullptr),
                            g_record->object.Get());
}

PyMethodDef s_methods[] = {
    {"Read", probeRead, METH_VARARGS, nullptr},
    {"Reading", probeReading, METH_VARARGS, nullptr},
    {"Snapshot", probeSnapshot, METH_VARARGS, nullptr},
    {"Throw", probeThrow, METH_VARARGS, nullptr},
    {"ThrowAgain", probeThrow, METH_VARARGS, nullptr},
    {"FixFormat", probeFixFormat, METH_VARARGS, nullptr},
    {"AsFloat32", probeAsFloat32, METH_VARARGS, nullptr},
    {"BuildException", probeBuildException, METH_VARARGS, nullptr},
    {"BadArgument", probeBadArgument, METH_VARARGS, nullptr},
    {"ReportError", probeReportError, METH_VARARGS, nullptr},
    {"MakeRecord", probeMakeRecord, METH_VARARGS, nullptr},
    {"DropRecord", probeDropRecord, METH_VARARGS, nullptr},
    {"RecordAnswer", probeRecordAnswer, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initglueprobe() {
  ZibarPy_InitModule("glueprobe", s_methods);
}

}  // namespace nerim::test
