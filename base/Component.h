// TComponent: objects with an owner that frees them, and removal notices
// for holders of references.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Persistent.h"

enum TOperation { opInsert, opRemove };

// A component is created with an optional owner. An owner frees every
// component it owns when it is destroyed. A component that holds a
// reference to another one (not owned) calls FreeNotification on it and
// is told through Notification(other, opRemove) when the other is being
// destroyed, so that it can forget the reference.
//
// Create owned components with Owned<T>(owner, ...); components without an
// owner live in a std::unique_ptr.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return int(FComponents.size()); }
  TComponent* Components(int AIndex) const { return FComponents.at(AIndex); }
  const std::string& Name() const { return FName; }
  void SetName(std::string AName) { FName = std::move(AName); }

  // Asks to be told (Notification(this, opRemove) on AComponent) when this
  // component is destroyed. Mutual: each side forgets the other when
  // either goes.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Frees every owned component now (a destructor may call this first so
  // that owned components go while the derived object is still whole).
  void DestroyComponents();

  bool Destroying() const { return FDestroying; }

 protected:
  // Called on the owner when a component is inserted (opInsert) or removed
  // (opRemove), and on every holder registered with FreeNotification when
  // the component is destroyed. A removal notice for a destroyed component
  // arrives from its TComponent destructor, when its derived parts are
  // already gone: compare AComponent with stored pointers (as TComponent*)
  // and forget it, but do not call or cast it. Overrides should call the
  // inherited Notification.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void AddFreeNotifier(TComponent* AComponent);
  void RemoveFreeNotifier(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  std::vector<TComponent*> FFreeNotifies;
  std::string FName;
  bool FDestroying = false;
};

// Creates a component that AOwner (never null) owns and frees.
template <class T, class... Args>
T* Owned(TComponent* AOwner, Args&&... args) {
  return new T(AOwner, std::forward<Args>(args)...);
}
