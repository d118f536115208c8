// The anti-freeze hooks that the network waits call between slices.

#include "tcp/IdAntiFreezeBase.h"

#include "util/IdGlobal.h"

std::atomic<TIdAntiFreezeBase*> TIdAntiFreezeBase::FGlobalAntiFreeze{nullptr};

// There is no designer here, so the one-per-application check of design
// mode never applies: the newest object simply takes over.
TIdAntiFreezeBase::TIdAntiFreezeBase(TComponent* AOwner) : TIdBaseComponent(AOwner) {
  FGlobalAntiFreeze.store(this);
}

TIdAntiFreezeBase::~TIdAntiFreezeBase() {
  FGlobalAntiFreeze.store(nullptr);
}

bool TIdAntiFreezeBase::AntiFreezeActive() {
  const TIdAntiFreezeBase* current = FGlobalAntiFreeze.load();
  return current != nullptr && IsMainThread() && current->Active;
}

void TIdAntiFreezeBase::YieldToApplication(bool AIdle, bool AOverride) {
  if (!AntiFreezeActive()) {
    return;
  }
  TIdAntiFreezeBase* current = FGlobalAntiFreeze.load();
  if (AIdle || !current->OnlyWhenIdle || AOverride) {
    current->PumpMessages();
  }
}
