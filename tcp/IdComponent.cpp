// The component base: status texts, the work bracket and the stack's
// lifetime.

#include "tcp/IdComponent.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "stack/IdStack.h"

const std::array<std::string_view, 9> StatusTexts = {"Resolving hostname %s.",
                                                     "Connecting to %s.",
                                                     "Connected.",
                                                     "Disconnecting.",
                                                     "Disconnected.",
                                                     "%s",
                                                     "%s",
                                                     "%s",
                                                     "%s"};

TIdComponent::TIdComponent(TComponent* AOwner) : TIdBaseComponent(AOwner) {
  std::lock_guard<TCriticalSection> guard(StackLock());
  ++LiveComponentCount;
  if (LiveComponentCount == 1) {
    try {
      GlobalStack = TIdStack::MakeStack();
    } catch (...) {
      // The destructor will not run for this component: uncount it, so that
      // the next component tries to make the stack again.
      --LiveComponentCount;
      throw;
    }
  }
}

TIdComponent::~TIdComponent() {
  // Owned components may still use the stack while they go.
  DestroyComponents();
  std::lock_guard<TCriticalSection> guard(StackLock());
  --LiveComponentCount;
  if (LiveComponentCount == 0) {
    GlobalStack.reset();
  }
}

void TIdComponent::StartWork(TWorkMode AWorkMode, int ASize) {
  TIdWorkState& state = FWorkState[AWorkMode];
  ++state.Level;
  if (state.Level == 1) {
    state.Max = ASize;
    state.Current = 0;
    if (OnWorkBegin) {
      // A handler that raises ends the work before it began; no bracket
      // end follows, so the level is taken back here.
      try {
        OnWorkBegin(this, AWorkMode, ASize);
      } catch (...) {
        --state.Level;
        throw;
      }
    }
  }
}

void TIdComponent::AdvanceWork(TWorkMode AWorkMode, int ACount) {
  TIdWorkState& state = FWorkState[AWorkMode];
  if (state.Level < 1) {
    return;
  }
  state.Current += ACount;
  if (OnWork) {
    OnWork(this, AWorkMode, int(std::min<int64_t>(state.Current, std::numeric_limits<int>::max())));
  }
}

void TIdComponent::FinishWork(TWorkMode AWorkMode) {
  TIdWorkState& state = FWorkState[AWorkMode];
  if (state.Level == 1 && OnWorkEnd) {
    OnWorkEnd(this, AWorkMode);
  }
  --state.Level;
}

void TIdComponent::ReportStatus(TIdStatus AStatus) {
  ReportStatus(AStatus, {std::string_view()});
}

void TIdComponent::ReportStatus(TIdStatus AStatus, std::initializer_list<FormatArg> AArgs) {
  if (OnStatus) {
    OnStatus(this, AStatus, FormatArgs(StatusTexts[AStatus], AArgs));
  }
}
