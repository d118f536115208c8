// A shared library opened when it is first needed rather than at every
// start: loading libraries that most runs never use costs a short run more
// than its work. The library stays loaded for the rest of the process.
//
//   TLateLibrary library("libz.so.1");
//   bool ok = library.Bind("inflate", functions.Inflate) && ...;
#pragma once

#include <dlfcn.h>

class TLateLibrary {
 public:
  explicit TLateLibrary(const char* AFileName)
      : FHandle(dlopen(AFileName, RTLD_NOW | RTLD_LOCAL)) {}

  bool Loaded() const { return FHandle != nullptr; }

  // Points AFunction at the library's symbol AName: false when the library
  // or the symbol is missing.
  template <class F>
  bool Bind(const char* AName, F& AFunction) const {
    AFunction = FHandle ? reinterpret_cast<F>(dlsym(FHandle, AName)) : nullptr;
    return AFunction != nullptr;
  }

 private:
  void* FHandle;
};
