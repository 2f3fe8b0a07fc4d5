#pragma once

// Managers exist once and are reached through a static pointer per type.
//
// CSingleton checks its contract in every build: a broken contract is a programming error, and
// stopping with the failed check named beats a null pointer followed later. TAbstractSingleton and
// singleton never check.

#include <cstdio>
#include <cstdlib>

#define NERIM_SINGLETON_CHECK(expr, func)                                                          \
  do {                                                                                             \
    if (__builtin_expect(!(expr), 0)) {                                                            \
      std::fprintf(stderr, "Singleton.h:%d: %s: Assertion `%s' failed.\n", __LINE__, func, #expr); \
      std::fflush(stderr);                                                                         \
      std::abort();                                                                                \
    }                                                                                              \
  } while (0)

// The constructors store the derived pointer while the derived object is still being built; the
// sanitizer's dynamic-type check would report that cast although the address is right.
#define NERIM_SINGLETON_CTOR __attribute__((no_sanitize("vptr")))

template <typename T>
class CSingleton {
 public:
  static T* ms_singleton;

  NERIM_SINGLETON_CTOR CSingleton() {
    NERIM_SINGLETON_CHECK(!ms_singleton, "CSingleton");
    ms_singleton = static_cast<T*>(this);
  }

  virtual ~CSingleton() {
    NERIM_SINGLETON_CHECK(ms_singleton, "~CSingleton");
    ms_singleton = nullptr;
  }

  static T& Instance() {
    NERIM_SINGLETON_CHECK(ms_singleton, "Instance");
    return *ms_singleton;
  }

  static T& instance() {
    NERIM_SINGLETON_CHECK(ms_singleton, "instance");
    return *ms_singleton;
  }

  CSingleton(const CSingleton&) = delete;
  CSingleton& operator=(const CSingleton&) = delete;
};

template <typename T>
T* CSingleton<T>::ms_singleton = nullptr;

// For interfaces through which lower layers reach higher ones: the pointer is the interface part of
// the implementing object.
template <typename T>
class TAbstractSingleton {
 public:
  static T* ms_singleton;

  NERIM_SINGLETON_CTOR TAbstractSingleton() { ms_singleton = static_cast<T*>(this); }
  virtual ~TAbstractSingleton() { ms_singleton = nullptr; }

  TAbstractSingleton(const TAbstractSingleton&) = delete;
  TAbstractSingleton& operator=(const TAbstractSingleton&) = delete;
};

template <typename T>
T* TAbstractSingleton<T>::ms_singleton = nullptr;

template <typename T>
class singleton {
 public:
  static T* ms_singleton;

  NERIM_SINGLETON_CTOR singleton() { ms_singleton = static_cast<T*>(this); }
  virtual ~singleton() { ms_singleton = nullptr; }

  singleton(const singleton&) = delete;
  singleton& operator=(const singleton&) = delete;
};

template <typename T>
T* singleton<T>::ms_singleton = nullptr;
