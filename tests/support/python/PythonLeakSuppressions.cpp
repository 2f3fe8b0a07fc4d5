// Leak-checker suppressions for binaries that run the embedded interpreter. The interpreter keeps
// its small objects in arenas it maps itself, which the leak checker does not scan, so the bigger
// blocks that only those objects point to look unreachable. These are the interpreter's functions
// that allocate such blocks (its archive has no frame pointers, so a stack ends right there).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:dictresize\n"
         "leak:PyList_New\n"
         "leak:PyList_Append\n"
         "leak:listappend\n"
         "leak:listextend\n"
         "leak:list_resize\n"
         "leak:PyString_FromString\n"
         "leak:PyString_FromStringAndSize\n"
         "leak:_PyString_Resize\n"
         "leak:_PyObject_GC_Malloc\n"
         "leak:_PyObject_GC_Resize\n"
         "leak:PyObject_Realloc\n"
         // A function's code object keeps its last frame for reuse; a frame bigger than the
         // small-object pools (a function with many locals) is a block only that code points to.
         "leak:_PyObject_GC_NewVar\n";
}
