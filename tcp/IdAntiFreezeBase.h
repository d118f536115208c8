// TIdAntiFreezeBase: keeps a graphical application responsive while the
// network layers wait.
//
// The waits of the socket handle, the connection and the connect cut their
// time into slices while an anti-freeze object is active and call
// YieldToApplication between them. Only the main thread ever pumps
// messages. No GUI toolkit binding ships with the system; a descendant
// implements PumpMessages for one.
#pragma once

#include <atomic>

#include "tcp/IdComponent.h"

class TIdAntiFreezeBase : public TIdBaseComponent {
 public:
  // The new object becomes GlobalAntiFreeze, replacing an earlier one.
  explicit TIdAntiFreezeBase(TComponent* AOwner = nullptr);
  // Clears GlobalAntiFreeze.
  ~TIdAntiFreezeBase() override;

  // Lets the application process its pending messages once.
  virtual void PumpMessages() = 0;

  // The object acts only while Active.
  bool Active = true;
  // Kept for descendants; nothing here reads it.
  bool ApplicationHasPriority = true;
  // Milliseconds of one wait slice.
  int IdleTimeOut = 250;
  // Messages are processed only at idle moments.
  bool OnlyWhenIdle = true;

  // The object in use, or null.
  static TIdAntiFreezeBase* GlobalAntiFreeze() { return FGlobalAntiFreeze.load(); }
  // True when GlobalAntiFreeze is set and Active and the caller runs on the
  // main thread.
  static bool AntiFreezeActive();
  // Pumps messages when AntiFreezeActive and one of AIdle, not
  // OnlyWhenIdle, and AOverride holds.
  static void YieldToApplication(bool AIdle, bool AOverride);

 private:
  static std::atomic<TIdAntiFreezeBase*> FGlobalAntiFreeze;
};
