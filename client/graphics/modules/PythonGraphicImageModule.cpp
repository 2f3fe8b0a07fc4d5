/*
 * Gives scripts image instances as handles and maps each script call to one instance method. The
 * Generate functions make an instance, attach an image and register the pointer; later calls turn
 * the handle back into that pointer through InstanceArg, which also checks the kind. Plain and
 * expanded instances share one registered pointer type, so the kind given at registration decides
 * which functions accept a handle, and the instance's own type decides how it is deleted. Delete
 * and DeleteExpanded end a handle's life through the registry's Release.
 */
#include "PythonGraphicImageModule.h"

#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "NeedsDevice.h"
#include "PythonUtils.h"
#include "ResourceManager.h"
#include "ScriptHandle.h"

namespace {

// Instances are registered as CGraphicImageInstance pointers, expanded ones too, so that the
// functions of both read them alike.

// The instance of argument i, one of the kinds; null with the call's error raised (a bad-argument
// TypeError for a missing argument or 0, the refusal otherwise).
CGraphicImageInstance* InstanceArg(PyObject* args, int i, uint32_t kinds) {
  CGraphicImageInstance* instance = nullptr;
  // Zero and bad arguments still need their TypeError raised here. A refused handle already has
  // its error, so it only falls through to the null return, which callers pass on as their own
  // null.
  switch (PyTuple_GetHandle(args, i, kinds, &instance)) {
    case SCRIPT_HANDLE_FOUND:
      return instance;
    case SCRIPT_HANDLE_ZERO:
    case SCRIPT_HANDLE_BAD:
      Py_BadArgument();
      break;
    case SCRIPT_HANDLE_REFUSED:
      break;
  }
  return nullptr;
}

CGraphicImageInstance* AnyArg(PyObject* args) {
  return InstanceArg(args, 0, SCRIPT_HANDLE_ANY_IMAGE_INSTANCE);
}

CGraphicExpandedImageInstance* ExpandedArg(PyObject* args) {
  // The downcast holds because this module registers the expanded kind only from
  // Generate<CGraphicExpandedImageInstance>. A new place that registers this kind must pass an
  // instance of that class too.
  return static_cast<CGraphicExpandedImageInstance*>(
      InstanceArg(args, 0, SCRIPT_HANDLE_EXPANDED_IMAGE_INSTANCE));
}

// The image resource of a file name; null when there is none or it is something else.
CGraphicImage* ImageResource(const char* fileName) {
  CResource* resource = CResourceManager::Instance().GetResourcePointer(fileName);
  // The type test must come before the cast, because the resource manager looks up by name and may
  // hand back a resource of another class.
  if (!resource || !resource->IsType(CGraphicImage::Type())) return nullptr;
  return static_cast<CGraphicImage*>(resource);
}

// Items first .. first+count-1 as floats; false at the first one missing.
bool ReadFloats(PyObject* args, int first, float* out, int count) {
  // Items are read from an offset so that the handle in item 0 can be skipped. On failure the
  // earlier entries of out are already written and the rest are not, so callers must not use the
  // array.
  for (int i = 0; i < count; ++i)
    if (!PyTuple_GetFloat(args, first + i, &out[i])) return false;
  return true;
}

// Without a device no image is loaded (a failed load would stay in the resource cache as an empty
// image; an instance's first reference loads its image) and nothing is drawn (NeedsDevice.h); the
// three ways of making an instance then answer 0, as Generate does for an empty name.
PyObject* NoImage() {
  return ZibarPy_BuildValue("i", 0);
}

// Shared by both kinds: T chooses the pool that the instance comes from and goes back to, and kind
// is the tag stored with its handle. The two must agree, since ExpandedArg casts on the strength
// of the tag alone.
template <typename T>
PyObject* Generate(PyObject* args, EScriptHandleKind kind) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BadArgument();
  if (!*fileName || NoDevice()) return NoImage();
  CGraphicImage* image = ImageResource(fileName);
  if (!image) return Py_BuildException("Resource is not an image (filename: %s)", fileName);
  T* instance = T::New();
  instance->SetImagePointer(image);
  // Whether the image loaded shows only after SetImagePointer. An instance that stayed empty goes
  // back to its pool before it was ever registered, so no handle to it exists.
  if (instance->IsEmpty()) {
    T::Delete(instance);
    return Py_BuildException("Cannot load image (filename: %s)", fileName);
  }
  // Converted to the base pointer before registering, because DeleteInstance casts the registered
  // void* straight back to CGraphicImageInstance. A void* made from the derived pointer would not
  // be sure to survive that cast.
  CGraphicImageInstance* base = instance;
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(base, kind));
}

PyObject* grpImageGenerate(PyObject*, PyObject* args) {
  return Generate<CGraphicImageInstance>(args, SCRIPT_HANDLE_IMAGE_INSTANCE);
}

PyObject* grpImageGenerateExpanded(PyObject*, PyObject* args) {
  return Generate<CGraphicExpandedImageInstance>(args, SCRIPT_HANDLE_EXPANDED_IMAGE_INSTANCE);
}

// The image comes from another module's image handle; its loading is not tested.
PyObject* grpImageGenerateFromHandle(PyObject*, PyObject* args) {
  CGraphicImage* image = nullptr;
  switch (PyTuple_GetHandle(args, 0, SCRIPT_HANDLE_IMAGE, &image)) {
    case SCRIPT_HANDLE_FOUND:
      break;
    case SCRIPT_HANDLE_REFUSED:
      return nullptr;
    // Covers both a zero handle and a bad argument, which are answered alike.
    default:
      return Py_BadArgument();
  }
  if (NoDevice()) return NoImage();
  CGraphicImageInstance* instance = CGraphicImageInstance::New();
  instance->SetImagePointer(image);
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(instance, SCRIPT_HANDLE_IMAGE_INSTANCE));
}

// An instance as registered (a CGraphicImageInstance pointer) back to its pool: an expanded one
// to its own.
void DeleteInstance(void* registered) {
  auto* instance = static_cast<CGraphicImageInstance*>(registered);
  // The type is asked of the instance and not of the calling function, so Delete works on an
  // expanded handle as well and still returns it to the expanded pool.
  if (instance->IsType(CGraphicExpandedImageInstance::Type()))
    CGraphicExpandedImageInstance::Delete(static_cast<CGraphicExpandedImageInstance*>(instance));
  else
    CGraphicImageInstance::Delete(instance);
}

PyObject* grpImageDelete(PyObject*, PyObject* args) {
  CGraphicImageInstance* instance = AnyArg(args);
  if (!instance) return nullptr;
  // The registry is given the function that frees the instance, instead of the instance being
  // deleted here, so handle and object are given up through one call.
  CScriptHandleRegistry::Instance().Release(instance, DeleteInstance);
  return Py_BuildNone();
}

PyObject* grpImageDeleteExpanded(PyObject*, PyObject* args) {
  CGraphicImageInstance* instance = ExpandedArg(args);
  if (!instance) return nullptr;
  CScriptHandleRegistry::Instance().Release(instance, DeleteInstance);
  return Py_BuildNone();
}

PyObject* grpImageSetFileName(PyObject*, PyObject* args) {
  CGraphicImageInstance* instance = AnyArg(args);
  if (!instance) return nullptr;
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 1, &fileName)) return Py_BadArgument();
  if (NoDevice()) return Py_BuildNone();
  // The new image is looked up before the instance is touched, so a name that is no image leaves
  // the old image in place. Unlike Generate, nothing here tests whether the image loaded.
  CGraphicImage* image = ImageResource(fileName);
  if (!image) return Py_BuildException("Resource is not an image (filename: %s)", fileName);
  instance->SetImagePointer(image);
  return Py_BuildNone();
}

PyObject* grpImageRender(PyObject*, PyObject* args) {
  CGraphicImageInstance* instance = AnyArg(args);
  if (!instance) return nullptr;
  if (NoDevice()) return Py_BuildNone();
  instance->Render();
  return Py_BuildNone();
}

PyObject* grpImageSetPosition(PyObject*, PyObject* args) {
  CGraphicImageInstance* instance = AnyArg(args);
  float v[2];
  // The handle is judged before the numbers: its error is already raised and must not be replaced
  // by a bad-argument one. The other setters keep the same order.
  if (!instance) return nullptr;
  if (!ReadFloats(args, 1, v, 2)) return Py_BadArgument();
  instance->SetPosition(v[0], v[1]);
  return Py_BuildNone();
}

PyObject* grpImageSetDiffuseColor(PyObject*, PyObject* args) {
  CGraphicImageInstance* instance = AnyArg(args);
  float v[4];
  if (!instance) return nullptr;
  if (!ReadFloats(args, 1, v, 4)) return Py_BadArgument();
  instance->SetDiffuseColor(v[0], v[1], v[2], v[3]);
  return Py_BuildNone();
}

PyObject* grpImageSetOrigin(PyObject*, PyObject* args) {
  // Origin, rotation, scale and rendering rectangle exist only on expanded instances, so these
  // setters resolve the handle through ExpandedArg and a plain image's handle does not pass.
  CGraphicExpandedImageInstance* instance = ExpandedArg(args);
  float v[2];
  if (!instance) return nullptr;
  if (!ReadFloats(args, 1, v, 2)) return Py_BadArgument();
  instance->SetOrigin(v[0], v[1]);
  return Py_BuildNone();
}

PyObject* grpImageSetRotation(PyObject*, PyObject* args) {
  CGraphicExpandedImageInstance* instance = ExpandedArg(args);
  float degrees = 0.0f;
  if (!instance) return nullptr;
  if (!PyTuple_GetFloat(args, 1, &degrees)) return Py_BadArgument();
  instance->SetRotation(degrees);
  return Py_BuildNone();
}

PyObject* grpImageSetScale(PyObject*, PyObject* args) {
  CGraphicExpandedImageInstance* instance = ExpandedArg(args);
  float v[2];
  if (!instance) return nullptr;
  if (!ReadFloats(args, 1, v, 2)) return Py_BadArgument();
  instance->SetScale(v[0], v[1]);
  return Py_BuildNone();
}

PyObject* grpImageSetRenderingRect(PyObject*, PyObject* args) {
  CGraphicExpandedImageInstance* instance = ExpandedArg(args);
  float v[4];
  if (!instance) return nullptr;
  if (!ReadFloats(args, 1, v, 4)) return Py_BadArgument();
  instance->SetRenderingRect(v[0], v[1], v[2], v[3]);
  return Py_BuildNone();
}

PyObject* grpImageGetWidth(PyObject*, PyObject* args) {
  CGraphicImageInstance* instance = AnyArg(args);
  if (!instance) return nullptr;
  // An instance can be empty here, as GenerateFromHandle and SetFileName do not test the load. The
  // script then gets an exception answer in place of a size.
  if (instance->IsEmpty()) return Py_BuildException("Image is empty");
  return ZibarPy_BuildValue("i", instance->GetWidth());
}

PyObject* grpImageGetHeight(PyObject*, PyObject* args) {
  CGraphicImageInstance* instance = AnyArg(args);
  if (!instance) return nullptr;
  if (instance->IsEmpty()) return Py_BuildException("Image is empty");
  return ZibarPy_BuildValue("i", instance->GetHeight());
}

// The strings are the names scripts call, so renaming one breaks scripts. The entry of nulls ends
// the table and has to stay last.
PyMethodDef s_grpImageMethods[] = {
    {"Render", grpImageRender, METH_VARARGS, nullptr},
    {"SetPosition", grpImageSetPosition, METH_VARARGS, nullptr},
    {"Generate", grpImageGenerate, METH_VARARGS, nullptr},
    {"GenerateExpanded", grpImageGenerateExpanded, METH_VARARGS, nullptr},
    {"GenerateFromHandle", grpImageGenerateFromHandle, METH_VARARGS, nullptr},
    {"Delete", grpImageDelete, METH_VARARGS, nullptr},
    {"DeleteExpanded", grpImageDeleteExpanded, METH_VARARGS, nullptr},
    {"SetFileName", grpImageSetFileName, METH_VARARGS, nullptr},
    {"SetOrigin", grpImageSetOrigin, METH_VARARGS, nullptr},
    {"SetRotation", grpImageSetRotation, METH_VARARGS, nullptr},
    {"SetScale", grpImageSetScale, METH_VARARGS, nullptr},
    {"SetRenderingRect", grpImageSetRenderingRect, METH_VARARGS, nullptr},
    {"SetDiffuseColor", grpImageSetDiffuseColor, METH_VARARGS, nullptr},
    {"GetWidth", grpImageGetWidth, METH_VARARGS, nullptr},
    {"GetHeight", grpImageGetHeight, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initgrpImage() {
  ZibarPy_InitModule("grpImage", s_grpImageMethods);
}
