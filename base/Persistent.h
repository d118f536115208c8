// TObject and TPersistent: the root objects with a class name and the
// Assign/AssignTo copy protocol.
#pragma once

#include <string>

class TObject {
 public:
  virtual ~TObject() = default;
  // The C++ class name of the dynamic type ("TIdURI").
  std::string ClassName() const;
};

// Objects that can copy their state from one another. Assign(source) asks
// the destination first; a class that does not know the source hands the
// call to source->AssignTo(*this). When nobody knows how, EConvertError
// "Cannot assign a %s to a %s" is raised (source class or "nil", then the
// destination class).
class TPersistent : public TObject {
 public:
  virtual void Assign(const TPersistent* ASource);

 protected:
  virtual void AssignTo(TPersistent& ADest) const;
  // Raises the cannot-assign error for copying from ASource into this.
  [[noreturn]] void AssignError(const TPersistent* ASource) const;
};
