// A shared library opened when it is first needed rather than at every
// start: loading libraries that most runs never use costs a short run more
// than its work. The library stays loaded for the rest of the process.
//
//   TLateLibrary library("libz.so.1");
//   bool ok = library.Bind("inflate", functions.Inflate) && ...;
//
// or, for a set of functions bound once per process:
//
//   bool BindZlib(const TLateLibrary& ALibrary, TZlib& AZlib) {
//     return ALibrary.Bind("inflate", AZlib.Inflate) && ...;
//   }
//   const TZlib* zlib = LateFunctions<TZlib>("libz.so.1", BindZlib);
#pragma once

#include <dlfcn.h>

#include <optional>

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

// The functions of ALibrary, bound by ABind at the first call and kept for
// the process: null when the library or one of its symbols is missing. The
// binding is made once per TFunctions, so each library has a struct of its
// own.
template <class TFunctions>
const TFunctions* LateFunctions(const char* ALibrary,
                                bool (*ABind)(const TLateLibrary&, TFunctions&)) {
  static const std::optional<TFunctions> functions = [&]() -> std::optional<TFunctions> {
    const TLateLibrary library(ALibrary);
    TFunctions bound;
    if (!ABind(library, bound)) return std::nullopt;
    return bound;
  }();
  return functions ? &*functions : nullptr;
}
