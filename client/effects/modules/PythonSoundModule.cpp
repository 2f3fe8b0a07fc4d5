/*
 * Binds the script module snd to the sound engine. Methods with arguments check them before they
 * look for the engine, so a wrong argument is reported even when there is no engine. Several
 * script names share one function, and two names are accepted without any effect, so the method
 * table decides what a script call really does. Sound volume can be set as a plain factor or as a
 * level.
 */
#include "PythonSoundModule.h"

#include "PythonUtils.h"
#include "SoundEngine.h"

namespace {

// Volume levels of SetSoundVolume: 0 to this give 0.0 to 1.0.
constexpr float kSoundVolumeLevels = 5.0f;

// Null while no sound engine exists; callers test it on each call.
SoundEngine* Engine() {
  return SoundEngine::ms_singleton;
}

PyObject* sndPlaySound(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  if (SoundEngine* engine = Engine()) engine->PlaySound2D(fileName);
  return Py_BuildNone();
}

// Scripts pass the coordinates first and the file name fourth, while the engine call takes the
// name first.
PyObject* sndPlaySound3D(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  char* fileName = nullptr;
  if (!PyTuple_GetFloat(args, 0, &x) || !PyTuple_GetFloat(args, 1, &y) || !PyTuple_GetFloat(args, 2, &z) ||
      !PyTuple_GetString(args, 3, &fileName))
    return Py_BuildException();
  if (SoundEngine* engine = Engine()) engine->PlaySound3D(fileName, x, y, z);
  return Py_BuildNone();
}

// The fade ends at the engine's current music volume, so starting a track keeps the volume set
// before. The fade-in lasts as long as a fade-out, since both use the same constant.
PyObject* sndFadeInMusic(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  if (SoundEngine* engine = Engine())
    engine->FadeInMusic(fileName, engine->GetMusicVolume(), SoundEngine::kMusicFadeOutSeconds);
  return Py_BuildNone();
}

// The same engine call as in sndFadeLimitOutMusic, with the target volume fixed at silence.
PyObject* sndFadeOutMusic(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  if (!PyTuple_GetString(args, 0, &fileName)) return Py_BuildException();
  if (SoundEngine* engine = Engine()) engine->FadeOutMusic(fileName, 0.0f, SoundEngine::kMusicFadeOutSeconds);
  return Py_BuildNone();
}

PyObject* sndFadeOutAllMusic(PyObject*, PyObject*) {
  if (SoundEngine* engine = Engine()) engine->FadeOutAllMusic();
  return Py_BuildNone();
}

// Fades down to the limit and keeps playing.
PyObject* sndFadeLimitOutMusic(PyObject*, PyObject* args) {
  char* fileName = nullptr;
  float limit = 0.0f;
  if (!PyTuple_GetString(args, 0, &fileName) || !PyTuple_GetFloat(args, 1, &limit))
    return Py_BuildException();
  if (SoundEngine* engine = Engine())
    engine->FadeOutMusic(fileName, limit, SoundEngine::kMusicFadeOutSeconds);
  return Py_BuildNone();
}

// Maps to the engine's StopAllSound3D alone; music has its own fade methods.
PyObject* sndStopAllSound(PyObject*, PyObject*) {
  if (SoundEngine* engine = Engine()) engine->StopAllSound3D();
  return Py_BuildNone();
}

PyObject* sndSetMasterVolume(PyObject*, PyObject* args) {
  float volume = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &volume)) return Py_BuildException();
  if (SoundEngine* engine = Engine()) engine->SetMasterVolume(volume);
  return Py_BuildNone();
}

PyObject* sndSetMusicVolume(PyObject*, PyObject* args) {
  float volume = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &volume)) return Py_BuildException();
  if (SoundEngine* engine = Engine()) engine->SetMusicVolume(volume);
  return Py_BuildNone();
}

// Passes the factor on unchanged, unlike sndSetSoundVolume, which converts a level first.
PyObject* sndSetSoundVolumef(PyObject*, PyObject* args) {
  float volume = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &volume)) return Py_BuildException();
  if (SoundEngine* engine = Engine()) engine->SetSoundVolume(volume);
  return Py_BuildNone();
}

PyObject* sndSetSoundVolume(PyObject*, PyObject* args) {
  int level = 0;
  if (!PyTuple_GetInteger(args, 0, &level)) return Py_BuildException();
  // The cast comes before the division, so level 3 gives 0.6. The level is not clamped here: 10
  // would pass 2.0 to the engine.
  if (SoundEngine* engine = Engine()) engine->SetSoundVolume(static_cast<float>(level) / kSoundVolumeLevels);
  return Py_BuildNone();
}

// Accepts whatever arguments a script passes, without reading them, so calls to the names bound to
// it succeed and change nothing.
PyObject* sndIgnored(PyObject*, PyObject*) {
  return Py_BuildNone();
}

// PlayMusic is the same function as FadeInMusic, and SetMusicVolumef the same as SetMusicVolume.
// SetSoundVolumef and SetSoundVolume are different functions with different scales, so they cannot
// be swapped. The row of nulls ends the table.
PyMethodDef s_sndMethods[] = {
    {"PlaySound", sndPlaySound, METH_VARARGS, nullptr},
    {"PlaySound3D", sndPlaySound3D, METH_VARARGS, nullptr},
    {"PlayMusic", sndFadeInMusic, METH_VARARGS, nullptr},
    {"FadeInMusic", sndFadeInMusic, METH_VARARGS, nullptr},
    {"FadeOutMusic", sndFadeOutMusic, METH_VARARGS, nullptr},
    {"FadeOutAllMusic", sndFadeOutAllMusic, METH_VARARGS, nullptr},
    {"FadeLimitOutMusic", sndFadeLimitOutMusic, METH_VARARGS, nullptr},
    {"StopAllSound", sndStopAllSound, METH_VARARGS, nullptr},
    {"SetMasterVolume", sndSetMasterVolume, METH_VARARGS, nullptr},
    {"SetMusicVolumef", sndSetMusicVolume, METH_VARARGS, nullptr},
    {"SetMusicVolume", sndSetMusicVolume, METH_VARARGS, nullptr},
    {"SetSoundVolumef", sndSetSoundVolumef, METH_VARARGS, nullptr},
    {"SetSoundVolume", sndSetSoundVolume, METH_VARARGS, nullptr},
    {"SetSoundScale", sndIgnored, METH_VARARGS, nullptr},
    {"SetAmbienceSoundScale", sndIgnored, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

void initsnd() {
  ZibarPy_InitModule("snd", s_sndMethods);
}
