/*
 * Gives objects their demangled class name and the default copy path: Assign forwards a non-null
 * source to that source's AssignTo, whose default raises the cannot-assign error.
 */
#include "base/Persistent.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "base/Exception.h"
#include "base/Format.h"

std::string TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  // A failed demangle falls back to the raw mangled name.
  if (status != 0 || !demangled) return mangled;
  return demangled.get();
}

void TPersistent::Assign(const TPersistent* ASource) {
  // A null source raises the error with "nil" as its class.
  if (ASource == nullptr) AssignError(nullptr);
  ASource->AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& ADest) const {
  ADest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* ASource) const {
  std::string sourceName = ASource ? ASource->ClassName() : std::string("nil");
  throw EConvertError(Format("Cannot assign a %s to a %s", sourceName, ClassName()));
}
