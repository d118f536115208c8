#include "base/Component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records its own destruction and every notification it receives in a
// shared log, and forgets a referenced component when told it is going.
class Probe : public TComponent {
 public:
  Probe(TComponent* AOwner, std::string name, std::vector<std::string>* log)
      : TComponent(AOwner), FLog(log) {
    SetName(std::move(name));
  }
  ~Probe() override { FLog->push_back("~" + Name()); }

  void Reference(Probe* other) {
    FReferenced = other;
    if (other) other->FreeNotification(this);
  }
  Probe* Referenced() const { return FReferenced; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FReferenced) FReferenced = nullptr;
    FLog->push_back(Name() + (Operation == opInsert ? " +" : " -") + AComponent->Name());
  }

 private:
  std::vector<std::string>* FLog;
  Probe* FReferenced = nullptr;
};

TEST(ComponentTest, OwnerFreesOwnedComponentsAndHearsInsertAndRemove) {
  std::vector<std::string> log;
  {
    auto owner = std::make_unique<Probe>(nullptr, "owner", &log);
    Probe* a = Owned<Probe>(owner.get(), "a", &log);
    Owned<Probe>(owner.get(), "b", &log);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(a->Owner(), owner.get());
    EXPECT_EQ(owner->Components(0), a);
  }
  // Inserts are announced while the new component is still being built
  // (so it has no name yet). The owner's own destructor body runs first;
  // owned components go afterwards, newest first.
  std::vector<std::string> expected = {"owner +", "owner +", "~owner", "~b", "~a"};
  EXPECT_EQ(log, expected);
}

TEST(ComponentTest, DeletingAnOwnedComponentTakesItOffItsOwner) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Probe>(nullptr, "owner", &log);
  Probe* a = Owned<Probe>(owner.get(), "a", &log);
  delete a;
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(log.back(), "owner -a");
}

TEST(ComponentTest, HolderForgetsReferencedComponentWhenItGoes) {
  std::vector<std::string> log;
  auto holder = std::make_unique<Probe>(nullptr, "holder", &log);
  auto target = std::make_unique<Probe>(nullptr, "target", &log);
  holder->Reference(target.get());
  target.reset();
  EXPECT_EQ(holder->Referenced(), nullptr);
  EXPECT_EQ(log.back(), "holder -target");
}

TEST(ComponentTest, NotificationIsMutualAndSafeInEitherOrder) {
  std::vector<std::string> log;
  auto holder = std::make_unique<Probe>(nullptr, "holder", &log);
  auto target = std::make_unique<Probe>(nullptr, "target", &log);
  holder->Reference(target.get());
  holder.reset();
  // The target was told too, and no dangling entry is left behind: the
  // target's own destruction must not call back into the freed holder.
  EXPECT_EQ(log.back(), "target -holder");
  target.reset();
}

TEST(ComponentTest, RemoveFreeNotificationStopsNotices) {
  std::vector<std::string> log;
  auto holder = std::make_unique<Probe>(nullptr, "holder", &log);
  auto target = std::make_unique<Probe>(nullptr, "target", &log);
  holder->Reference(target.get());
  holder->RemoveFreeNotification(target.get());
  log.clear();
  target.reset();
  EXPECT_EQ(log, std::vector<std::string>{"~target"});
}

TEST(ComponentTest, SiblingsReferencingEachOtherDieWithTheirOwner) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Probe>(nullptr, "owner", &log);
  Probe* a = Owned<Probe>(owner.get(), "a", &log);
  Probe* b = Owned<Probe>(owner.get(), "b", &log);
  a->Reference(b);
  b->Reference(a);
  // A referenced component owned by another owner that dies first.
  auto other = std::make_unique<Probe>(nullptr, "other", &log);
  Probe* c = Owned<Probe>(other.get(), "c", &log);
  a->Reference(c);
  other.reset();
  EXPECT_EQ(a->Referenced(), nullptr);
  owner.reset();  // ASan reports any use of a freed component here.
}

TEST(ComponentTest, DestroyComponentsFreesOwnedEarly) {
  std::vector<std::string> log;
  auto owner = std::make_unique<Probe>(nullptr, "owner", &log);
  Owned<Probe>(owner.get(), "a", &log);
  owner->DestroyComponents();
  EXPECT_EQ(owner->ComponentCount(), 0);
  EXPECT_EQ(log.back(), "~a");
}

}  // namespace
