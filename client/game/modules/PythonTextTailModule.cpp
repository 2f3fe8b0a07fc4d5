/*
 * Exposes CPythonTextTail, the manager of the name tags, to Python as the module textTail. Three
 * templates cover the calls that differ only in the member they run: without arguments, with one
 * id, or with an id and a text. The other functions convert several arguments or a result
 * themselves. Each function copes with a missing singleton, and no state is kept here.
 */
#include "PythonTextTailModule.h"

#include <Python.h>

#include "ActorInstance.h"
#include "InstanceBase.h"
#include "PythonCharacterManager.h"
#include "PythonGraphic.h"
#include "PythonTextTail.h"
#include "PythonUtils.h"

namespace text_tail_module {

// Null when there are no name tags; each caller tests it before use.
CPythonTextTail* Tails() {
  return CPythonTextTail::ms_singleton;
}

// The calls without arguments.
template <void (CPythonTextTail::*Call)()>
PyObject* Pass(PyObject*, PyObject*) {
  // The member is a template argument, so each table row gets its own C function. When the
  // singleton is missing, the script cannot tell that the call was skipped.
  if (CPythonTextTail* tails = Tails()) (tails->*Call)();
  return Py_BuildNone();
}

// The calls of one id.
template <void (CPythonTextTail::*Call)(DWORD)>
PyObject* OfId(PyObject*, PyObject* args) {
  int id = 0;
  if (!PyTuple_GetInteger(args, 0, &id)) return Py_BuildException();
  // The cast keeps the bits, so the id 4294967295 can be given by a script as -1.
  if (CPythonTextTail* tails = Tails()) (tails->*Call)(static_cast<DWORD>(id));
  return Py_BuildNone();
}

// The calls of a VID and a text.
template <void (CPythonTextTail::*Call)(DWORD, const char*)>
PyObject* OfVidAndText(PyObject*, PyObject* args) {
  int vid = 0;
  char* text = nullptr;
  // Both arguments are read before the call, so a bad text registers nothing even when the VID is
  // good.
  if (!PyTuple_GetInteger(args, 0, &vid) || !PyTuple_GetString(args, 1, &text)) return Py_BuildException();
  if (CPythonTextTail* tails = Tails()) (tails->*Call)(static_cast<DWORD>(vid), text);
  return Py_BuildNone();
}

// The tag's point; without a tag the main character's on the screen, at depth 0.
PyObject* textTailGetPosition(PyObject*, PyObject* args) {
  int vid = 0;
  if (!PyTuple_GetInteger(args, 0, &vid)) return Py_BuildException();
  float x = 0.0f, y = 0.0f, z = 0.0f;
  CPythonTextTail* tails = Tails();
  // The fallback serves two cases alike: no name tags at all, and no tag for this VID.
  if (!tails || !tails->GetTextTailPosition(static_cast<DWORD>(vid), &x, &y, &z)) {
    CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
    CInstanceBase* main = characters ? characters->GetMainInstancePtr() : nullptr;
    if (main && CPythonGraphic::ms_singleton) {
      const D3DXVECTOR3& position = main->GetGraphicThingInstanceRef().GetPosition();
      // Called before ProjectPosition, so that the projection starts from the identity transform.
      CScreen::Identity();
      CScreen::ProjectPosition(position.x, position.y, position.z, &x, &y);
    }
    // The projection fills only x and y. Setting z here also drops anything the failed lookup may
    // have written to it.
    z = 0.0f;
  }
  return ZibarPy_BuildValue("fff", x, y, z);
}

PyObject* textTailIsChat(PyObject*, PyObject* args) {
  int vid = 0;
  if (!PyTuple_GetInteger(args, 0, &vid)) return Py_BuildException();
  CPythonTextTail* tails = Tails();
  // The && is evaluated before the ?:, so a missing singleton answers 0 without a member call.
  return ZibarPy_BuildValue("i", tails && tails->IsChatTextTail(static_cast<DWORD>(vid)) ? 1 : 0);
}

PyObject* textTailPick(PyObject*, PyObject* args) {
  int x = 0, y = 0;
  if (!PyTuple_GetInteger(args, 0, &x) || !PyTuple_GetInteger(args, 1, &y)) return Py_BuildException();
  CPythonTextTail* tails = Tails();
  // Without name tags the answer is kNoPick, cast to int in the same way as a real id.
  const DWORD id = tails ? tails->Pick(x, y) : CPythonTextTail::kNoPick;
  return ZibarPy_BuildValue("i", static_cast<int>(id));
}

PyObject* textTailEnablePKTitle(PyObject*, PyObject* args) {
  int enable = 0;
  if (!PyTuple_GetInteger(args, 0, &enable)) return Py_BuildException();
  // A static call, so it works even when the singleton is missing.
  CPythonTextTail::EnablePKTitle(enable);
  return Py_BuildNone();
}

// The guild comes first and the VID second; both are ints, so swapping them raises no error.
// Scripts cannot choose the colour, which is opaque white, or the final 10.0.
PyObject* textTailRegisterCharacterTextTail(PyObject*, PyObject* args) {
  int guild = 0, vid = 0;
  if (!PyTuple_GetInteger(args, 0, &guild) || !PyTuple_GetInteger(args, 1, &vid)) return Py_BuildException();
  if (CPythonTextTail* tails = Tails())
    tails->RegisterCharacterTextTail(static_cast<DWORD>(guild), static_cast<DWORD>(vid),
                                     D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f), 10.0f);
  return Py_BuildNone();
}

PyObject* textTailAttachTitle(PyObject*, PyObject* args) {
  int vid = 0;
  char* title = nullptr;
  float r = 0.0f, g = 0.0f, b = 0.0f;
  if (!PyTuple_GetInteger(args, 0, &vid) || !PyTuple_GetString(args, 1, &title) || !PyTuple_GetFloat(args, 2, &r) ||
      !PyTuple_GetFloat(args, 3, &g) || !PyTuple_GetFloat(args, 4, &b))
    return Py_BuildException();
  // The script gives red, green and blue; alpha is fixed at 1.0, so the title's colour is opaque.
  if (CPythonTextTail* tails = Tails()) tails->AttachTitle(static_cast<DWORD>(vid), title, D3DXCOLOR(r, g, b, 1.0f));
  return Py_BuildNone();
}

// The null row ends the table and must stay last.
PyMethodDef s_methods[] = {
    {"Clear", Pass<&CPythonTextTail::Clear>, METH_VARARGS, nullptr},
    {"UpdateAllTextTail", Pass<&CPythonTextTail::UpdateAllTextTail>, METH_VARARGS, nullptr},
    {"UpdateShowingTextTail", Pass<&CPythonTextTail::UpdateShowingTextTail>, METH_VARARGS, nullptr},
    {"Render", Pass<&CPythonTextTail::Render>, METH_VARARGS, nullptr},
    {"ShowCharacterTextTail", OfId<&CPythonTextTail::ShowCharacterTextTail>, METH_VARARGS, nullptr},
    {"ShowItemTextTail", OfId<&CPythonTextTail::ShowItemTextTail>, METH_VARARGS, nullptr},
    {"GetPosition", textTailGetPosition, METH_VARARGS, nullptr},
    {"IsChat", textTailIsChat, METH_VARARGS, nullptr},
    {"ArrangeTextTail", Pass<&CPythonTextTail::ArrangeTextTail>, METH_VARARGS, nullptr},
    {"HideAllTextTail", Pass<&CPythonTextTail::HideAllTextTail>, METH_VARARGS, nullptr},
    {"ShowAllTextTail", Pass<&CPythonTextTail::ShowAllTextTail>, METH_VARARGS, nullptr},
    {"Pick", textTailPick, METH_VARARGS, nullptr},
    {"SelectItemName", OfId<&CPythonTextTail::SelectItemName>, METH_VARARGS, nullptr},
    {"EnablePKTitle", textTailEnablePKTitle, METH_VARARGS, nullptr},
    {"RegisterCharacterTextTail", textTailRegisterCharacterTextTail, METH_VARARGS, nullptr},
    {"RegisterChatTail", OfVidAndText<&CPythonTextTail::RegisterChatTail>, METH_VARARGS, nullptr},
    {"RegisterInfoTail", OfVidAndText<&CPythonTextTail::RegisterInfoTail>, METH_VARARGS, nullptr},
    {"AttachTitle", textTailAttachTitle, METH_VARARGS, nullptr},
    {"Initialize", Pass<&CPythonTextTail::Initialize>, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace text_tail_module

void initTextTail() {
  // The returned module is not needed, because there are no constants to add to it.
  ZibarPy_InitModule("textTail", text_tail_module::s_methods);
}
