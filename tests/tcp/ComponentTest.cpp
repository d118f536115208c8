// The component base: status texts, the work bracket, the stack's lifetime,
// the anti-freeze hooks and the I/O handler base.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "stack/IdStack.h"
#include "tcp/IdAntiFreezeBase.h"
#include "tcp/IdComponent.h"
#include "tcp/IdIOHandler.h"

namespace {

// One row of the status table: the status code, its optional argument and the exact text OnStatus
// should receive.
struct StatusCase {
  TIdStatus Status;
  std::vector<std::string> Args;  // empty: ReportStatus without arguments
  const char* Expected;
};

// An argument fills the name into the Resolving and Connecting texts, and a missing one leaves
// nothing before the full stop. Connected ignores its argument. stText and stSpare8 pass the
// argument through unchanged, or give empty text without one.
TEST(ReportStatus, FormatsTheStatusText) {
  const StatusCase cases[] = {
      {stResolving, {"example.test"}, "Resolving hostname example.test."},
      {stResolving, {}, "Resolving hostname ."},
      {stConnecting, {"127.0.0.1"}, "Connecting to 127.0.0.1."},
      {stConnected, {"example.test"}, "Connected."},
      {stDisconnecting, {}, "Disconnecting."},
      {stDisconnected, {}, "Disconnected."},
      {stText, {"free text"}, "free text"},
      {stText, {}, ""},
      {stSpare8, {"x"}, "x"},
  };
  // One component serves every row. The handler is replaced per row, so each row's seen list
  // starts empty and must get exactly one call.
  TIdComponent component;
  for (const StatusCase& c : cases) {
    std::vector<std::string> seen;
    component.OnStatus = [&](TObject* ASender, TIdStatus AStatus, const std::string& AText) {
      EXPECT_EQ(ASender, &component);
      EXPECT_EQ(AStatus, c.Status);
      seen.push_back(AText);
    };
    if (c.Args.empty()) {
      component.ReportStatus(c.Status);
    } else {
      // Only the first argument is passed, and no row has more than one.
      component.ReportStatus(c.Status, {c.Args[0]});
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.Expected);
  }
}

// With no OnStatus set, ReportStatus must not throw, even given more arguments than the format
// uses.
TEST(ReportStatus, WithoutAHandlerNothingHappens) {
  TIdComponent component;
  EXPECT_NO_THROW(component.ReportStatus(stConnecting, {"a", "b"}));
}

// Records the work events as text.
struct WorkLog {
  // Entries read 'begin <mode> <max>', 'work <mode> <total>' and 'end <mode>'. The mode prints as
  // an integer: 0 for wkRead and 1 for wkWrite in these tests.
  std::vector<std::string> Events;
  void Attach(TIdComponent& AComponent) {
    AComponent.OnWorkBegin = [this](TObject*, TWorkMode AMode, int AMax) {
      Events.push_back("begin " + std::to_string(AMode) + " " + std::to_string(AMax));
    };
    AComponent.OnWork = [this](TObject*, TWorkMode AMode, int ACount) {
      Events.push_back("work " + std::to_string(AMode) + " " + std::to_string(ACount));
    };
    AComponent.OnWorkEnd = [this](TObject*, TWorkMode AMode) {
      Events.push_back("end " + std::to_string(AMode));
    };
  }
};

// Brackets nest by level. Only the outermost StartWork fires OnWorkBegin and sets Max, so the
// inner 50 is ignored. Only the FinishWork that brings Level back to 0 fires OnWorkEnd.
TEST(WorkBracket, NestedBracketsFireOnce) {
  TIdComponent component;
  WorkLog log;
  log.Attach(component);
  component.StartWork(wkRead, 100);
  component.StartWork(wkRead, 50);
  component.AdvanceWork(wkRead, 10);
  EXPECT_EQ(component.WorkState(wkRead).Max, 100);
  EXPECT_EQ(component.WorkState(wkRead).Level, 2);
  component.FinishWork(wkRead);
  component.FinishWork(wkRead);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"begin 0 100", "work 0 10", "end 0"}));
  EXPECT_EQ(component.WorkState(wkRead).Level, 0);
}

// OnWork reports the running total, not the step: two advances of 5 give 5, then 10.
TEST(WorkBracket, OnWorkGetsTheRunningTotal) {
  TIdComponent component;
  WorkLog log;
  log.Attach(component);
  component.StartWork(wkWrite, 0);
  component.AdvanceWork(wkWrite, 5);
  component.AdvanceWork(wkWrite, 5);
  component.FinishWork(wkWrite);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"begin 1 0", "work 1 5", "work 1 10", "end 1"}));
}

// A transfer past 2 GiB keeps counting; the event's Integer stops at its
// largest value instead of wrapping negative.
TEST(WorkBracket, RunningTotalPastTwoGiBIsCapped) {
  TIdComponent component;
  WorkLog log;
  log.Attach(component);
  component.StartWork(wkRead, 0);
  // Two steps of 2000000000 make 4000000000. Current keeps the full 64-bit total, while the
  // event's int argument is clamped to 2147483647.
  component.AdvanceWork(wkRead, 2000000000);
  component.AdvanceWork(wkRead, 2000000000);
  component.FinishWork(wkRead);
  EXPECT_EQ(component.WorkState(wkRead).Current, 4000000000LL);
  // Events[0] is the begin and Events[1] the first work at 2000000000, so Events[2] is the capped
  // second one.
  EXPECT_EQ(log.Events[2], "work 0 2147483647");
}

// The scope object brackets a transfer that returns and one that fails
// alike.
TEST(WorkBracket, TheScopeObjectFinishesOnReturnAndOnException) {
  // TIdWorkBracket starts work on construction and finishes it in its destructor. So unwinding
  // from the throw still emits 'end 1' and returns the write level to 0.
  TIdComponent component;
  WorkLog log;
  log.Attach(component);
  {
    TIdWorkBracket work(component, wkRead, 4);
    component.AdvanceWork(wkRead, 4);
  }
  EXPECT_THROW(
      {
        TIdWorkBracket work(component, wkWrite, 0);
        throw std::runtime_error("send failed");
      },
      std::runtime_error);
  EXPECT_EQ(log.Events,
            (std::vector<std::string>{"begin 0 4", "work 0 4", "end 0", "begin 1 0", "end 1"}));
  EXPECT_EQ(component.WorkState(wkWrite).Level, 0);
}

// With no bracket open, AdvanceWork neither fires OnWork nor changes Current.
TEST(WorkBracket, AdvanceOutsideABracketDoesNothing) {
  TIdComponent component;
  WorkLog log;
  log.Attach(component);
  component.AdvanceWork(wkRead, 10);
  EXPECT_TRUE(log.Events.empty());
  EXPECT_EQ(component.WorkState(wkRead).Current, 0);
}

// Read and write keep separate state. Advancing wkWrite while only a read bracket is open changes
// nothing.
TEST(WorkBracket, DirectionsAreIndependent) {
  TIdComponent component;
  WorkLog log;
  log.Attach(component);
  component.StartWork(wkRead, 3);
  component.AdvanceWork(wkWrite, 7);
  component.AdvanceWork(wkRead, 3);
  component.FinishWork(wkRead);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"begin 0 3", "work 0 3", "end 0"}));
  EXPECT_EQ(component.WorkState(wkWrite).Current, 0);
}

// The global stack exists exactly while a counted component lives. SetUp insists no earlier test
// left one alive, and TearDown restores StackClass after a test swaps in a failing factory.
class StackLifetime : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LiveComponentCount, 0) << "a component leaked"; }
  void TearDown() override { StackClass = FSavedClass; }
  // Captured when the fixture is constructed, before any test body changes StackClass.
  TIdStackClass FSavedClass = StackClass;
};

// The first component creates GlobalStack and the second reuses it. It is destroyed only when the
// count drops to 0, and a later component makes a new one.
TEST_F(StackLifetime, LivesWhileAComponentLives) {
  EXPECT_EQ(GlobalStack, nullptr);
  auto first = std::make_unique<TIdComponent>();
  ASSERT_NE(GlobalStack, nullptr);
  const TIdStack* stack = GlobalStack.get();
  auto second = std::make_unique<TIdComponent>();
  EXPECT_EQ(LiveComponentCount, 2);
  EXPECT_EQ(GlobalStack.get(), stack);
  first.reset();
  EXPECT_EQ(GlobalStack.get(), stack);
  second.reset();
  EXPECT_EQ(GlobalStack, nullptr);
  EXPECT_EQ(LiveComponentCount, 0);
  TIdComponent third;
  EXPECT_NE(GlobalStack, nullptr);
}

TEST_F(StackLifetime, OwnedComponentsCountAndGoWithTheirOwner) {
  auto owner = std::make_unique<TIdComponent>();
  // Per the test's name, Owned ties a new component to owner. The TIdComponent one raises the
  // count to 2 and the TIdBaseComponent one does not. Destroying owner drops both and releases the
  // stack.
  Owned<TIdComponent>(owner.get());
  Owned<TIdBaseComponent>(owner.get());  // a plain component does not count
  EXPECT_EQ(LiveComponentCount, 2);
  owner.reset();
  EXPECT_EQ(LiveComponentCount, 0);
  EXPECT_EQ(GlobalStack, nullptr);
}

// Making the stack factory throw shows that a failed construction leaves the live count unchanged.
// A normal factory then works again.
TEST_F(StackLifetime, AFailedStackCreationLeavesNoCount) {
  StackClass = []() -> std::unique_ptr<TIdStack> {
    throw EIdStackInitializationFailed("Winsock Initialization Error.");
  };
  EXPECT_THROW(TIdComponent(), EIdStackInitializationFailed);
  EXPECT_EQ(LiveComponentCount, 0);
  // Restored here as well as in TearDown, because this test builds another component that needs
  // the working factory.
  StackClass = FSavedClass;
  TIdComponent component;
  EXPECT_NE(GlobalStack, nullptr);
}

// Counts the message pumps the network layers ask for.
class CountingAntiFreeze : public TIdAntiFreezeBase {
 public:
  using TIdAntiFreezeBase::TIdAntiFreezeBase;
  // Replaces the real pump with a counter, so tests see how often YieldToApplication hands control
  // over.
  void PumpMessages() override { ++Pumps; }
  int Pumps = 0;
};

// With no anti-freeze object there is nothing to pump, and YieldToApplication returns quietly even
// with override set.
TEST(AntiFreeze, InactiveWithoutAnObject) {
  ASSERT_EQ(TIdAntiFreezeBase::GlobalAntiFreeze(), nullptr);
  EXPECT_FALSE(TIdAntiFreezeBase::AntiFreezeActive());
  EXPECT_NO_THROW(TIdAntiFreezeBase::YieldToApplication(true, true));
}

// The most recently constructed object becomes the global one. Once both go out of scope the
// global reads nullptr again.
TEST(AntiFreeze, DefaultsAndTheGlobalObject) {
  {
    CountingAntiFreeze first;
    EXPECT_TRUE(first.Active);
    EXPECT_TRUE(first.ApplicationHasPriority);
    EXPECT_TRUE(first.OnlyWhenIdle);
    EXPECT_EQ(first.IdleTimeOut, 250);
    EXPECT_EQ(TIdAntiFreezeBase::GlobalAntiFreeze(), &first);
    CountingAntiFreeze second;
    EXPECT_EQ(TIdAntiFreezeBase::GlobalAntiFreeze(), &second);
  }
  EXPECT_EQ(TIdAntiFreezeBase::GlobalAntiFreeze(), nullptr);
}

// AntiFreezeActive reads true on the test's own thread and false on a second thread, and false
// again once Active is cleared.
TEST(AntiFreeze, ActiveOnlyOnTheMainThreadAndWhileActive) {
  CountingAntiFreeze antiFreeze;
  EXPECT_TRUE(TIdAntiFreezeBase::AntiFreezeActive());
  bool activeElsewhere = true;
  std::thread([&] { activeElsewhere = TIdAntiFreezeBase::AntiFreezeActive(); }).join();
  EXPECT_FALSE(activeElsewhere);
  antiFreeze.Active = false;
  EXPECT_FALSE(TIdAntiFreezeBase::AntiFreezeActive());
}

TEST(AntiFreeze, YieldPumpsWhenIdleOrAllowed) {
  struct YieldCase {
    bool Idle;
    bool OnlyWhenIdle;
    bool Override;
    bool Pumps;
  };
  // Columns are Idle, OnlyWhenIdle, Override and whether a pump is expected. The only row with no
  // pump is busy, idle-only and without override; being idle, allowing busy pumps or overriding
  // each cause one.
  const YieldCase cases[] = {
      {false, true, false, false}, {true, true, false, true}, {false, false, false, true},
      {false, true, true, true},   {true, false, true, true},
  };
  CountingAntiFreeze antiFreeze;
  for (const YieldCase& c : cases) {
    antiFreeze.Pumps = 0;
    antiFreeze.OnlyWhenIdle = c.OnlyWhenIdle;
    TIdAntiFreezeBase::YieldToApplication(c.Idle, c.Override);
    EXPECT_EQ(antiFreeze.Pumps, c.Pumps ? 1 : 0)
        << "idle " << c.Idle << " onlyWhenIdle " << c.OnlyWhenIdle << " override " << c.Override;
  }
  // An inactive object never pumps, even for an idle, overriding yield.
  antiFreeze.Pumps = 0;
  antiFreeze.Active = false;
  TIdAntiFreezeBase::YieldToApplication(true, true);
  EXPECT_EQ(antiFreeze.Pumps, 0);
}

// The abstract slots filled with nothing, to see the base behaviour.
class PlainHandler : public TIdIOHandler {
 public:
  using TIdIOHandler::TIdIOHandler;
  // These stubs report nothing readable and fail every transfer, so only the base class's open,
  // close and connect state is exercised.
  bool WaitReadable(int) override { return false; }
  int ReceiveBytes(void*, int) override { return -1; }
  int SendBytes(const void*, int) override { return -1; }
};

// OpenHandler and CloseHandler toggle HandlerConnected and can repeat. Afterwards the base
// ConnectTo and PrepareAccepted leave the handler unconnected.
TEST(IOHandlerBase, OpenAndCloseAnyNumberOfTimes) {
  PlainHandler handler;
  EXPECT_FALSE(handler.HandlerConnected());
  for (int i = 0; i < 2; ++i) {
    handler.OpenHandler();
    EXPECT_TRUE(handler.HandlerConnected());
    EXPECT_TRUE(handler.IsOpen());
    handler.CloseHandler();
    EXPECT_FALSE(handler.HandlerConnected());
  }
  handler.ConnectTo("127.0.0.1", 1, "", 0, 0, 0, -1);
  handler.PrepareAccepted();
  EXPECT_FALSE(handler.HandlerConnected());
}

}  // namespace
