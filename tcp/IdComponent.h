// TIdBaseComponent and TIdComponent: the roots of every network component.
//
// A TIdComponent reports changes of state through OnStatus and progress
// through the work events, and keeps the process-wide socket stack alive:
// GlobalStack exists while at least one TIdComponent exists.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/Component.h"
#include "base/Format.h"
#include "base/ScopeExit.h"

// The plain root: a component with an owner and removal notices.
class TIdBaseComponent : public TComponent {
 public:
  explicit TIdBaseComponent(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
};

enum TIdStatus {
  stResolving,
  stConnecting,
  stConnected,
  stDisconnecting,
  stDisconnected,
  stText,
  stSpare6,
  stSpare7,
  stSpare8
};

// The format text of each status ("Resolving hostname %s.", ...).
extern const std::array<std::string_view, 9> StatusTexts;

enum TWorkMode { wkRead = 0, wkWrite = 1 };

using TIdStatusEvent =
    std::function<void(TObject* ASender, TIdStatus AStatus, const std::string& AStatusText)>;
using TWorkBeginEvent =
    std::function<void(TObject* Sender, TWorkMode AWorkMode, int AWorkCountMax)>;
using TWorkEvent = std::function<void(TObject* Sender, TWorkMode AWorkMode, int AWorkCount)>;
using TWorkEndEvent = std::function<void(TObject* Sender, TWorkMode AWorkMode)>;

// Progress of one direction. Level counts open StartWork calls. Current is
// 64-bit because a transfer may pass 2 GiB; the work events, which carry an
// Integer, report it capped at the largest Integer.
struct TIdWorkState {
  int64_t Current = 0;
  int Max = 0;
  int Level = 0;
};

class TIdComponent : public TIdBaseComponent {
 public:
  // Counts the component and creates GlobalStack for the first one; an
  // exception from the stack's creation leaves the constructor and the
  // component is not counted.
  explicit TIdComponent(TComponent* AOwner = nullptr);
  // Frees the owned components, then uncounts this one and frees
  // GlobalStack with the last one.
  ~TIdComponent() override;

  // The progress bracket, nested per direction: only the outermost
  // StartWork/FinishWork fire OnWorkBegin/OnWorkEnd; AdvanceWork fires
  // OnWork with the running total, and only inside a bracket.
  virtual void StartWork(TWorkMode AWorkMode, int ASize);
  virtual void AdvanceWork(TWorkMode AWorkMode, int ACount);
  virtual void FinishWork(TWorkMode AWorkMode);

  // Fires OnStatus (when set) with StatusTexts[AStatus] formatted with
  // AArgs, or with one empty text when no arguments are given:
  // ReportStatus(stConnecting, {RemoteIP}).
  void ReportStatus(TIdStatus AStatus);
  void ReportStatus(TIdStatus AStatus, std::initializer_list<FormatArg> AArgs);

  const TIdWorkState& WorkState(TWorkMode AWorkMode) const { return FWorkState[AWorkMode]; }

  TIdStatusEvent OnStatus;
  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;

 private:
  std::array<TIdWorkState, 2> FWorkState{};
};

// One StartWork/FinishWork bracket as a scope: the work starts with the
// object and finishes when the scope ends, on a return or an exception.
class TIdWorkBracket {
 public:
  TIdWorkBracket(TIdComponent& AComponent, TWorkMode AWorkMode, int ASize)
      : FComponent(AComponent),
        FWorkMode(AWorkMode),
        FExceptionsAtStart(std::uncaught_exceptions()) {
    FComponent.StartWork(FWorkMode, ASize);
  }
  ~TIdWorkBracket() noexcept(false) {
    auto finish = [this] { FComponent.FinishWork(FWorkMode); };
    RunAtScopeEnd(finish, FExceptionsAtStart);
  }
  TIdWorkBracket(const TIdWorkBracket&) = delete;
  TIdWorkBracket& operator=(const TIdWorkBracket&) = delete;

 private:
  TIdComponent& FComponent;
  TWorkMode FWorkMode;
  int FExceptionsAtStart;
};
