// Intercepts: the order of a chain, stream rewriting, and forgetting a
// chained intercept that goes away.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Stream.h"
#include "tcp/IdIntercept.h"

namespace {

// Names every event of an intercept in a shared log.
void Record(TIdConnectionIntercept& AIntercept, const std::string& AName,
            std::vector<std::string>& ALog) {
  // Each handler copies AName but holds ALog by reference, so the log must outlive every event
  // these handlers see; the sender argument is ignored.
  AIntercept.OnConnect = [&ALog, AName](TObject*) { ALog.push_back(AName + " connect"); };
  AIntercept.OnDisconnect = [&ALog, AName](TObject*) { ALog.push_back(AName + " disconnect"); };
  AIntercept.OnReceive = [&ALog, AName](TObject*, TStream&) { ALog.push_back(AName + " receive"); };
  AIntercept.OnSend = [&ALog, AName](TObject*, TStream&) { ALog.push_back(AName + " send"); };
}

TEST(Intercept, AChainBehavesLikeStackedLayers) {
  std::vector<std::string> log;
  TIdConnectionIntercept outer;
  TIdConnectionIntercept inner;
  Record(outer, "outer", log);
  Record(inner, "inner", log);
  // outer is the intercept the connection talks to and inner is chained behind it, so inner's
  // handlers run on the socket side of outer.
  outer.SetNextIntercept(&inner);
  TIdComponent connection;
  TStringStream block("bytes");

  outer.AttachConnection(&connection);
  outer.FilterReceived(block);
  outer.FilterOutgoing(block);
  outer.DetachConnection();

  // Connect and send run outer then inner, while receive and disconnect run inner then outer:
  // incoming data passes the layer nearest the socket first, as in a stack of protocol layers.
  EXPECT_EQ(log, (std::vector<std::string>{"outer connect", "inner connect", "inner receive",
                                           "outer receive", "outer send", "inner send",
                                           "inner disconnect", "outer disconnect"}));
  // Detaching through outer reaches inner too, so both connection pointers are cleared.
  EXPECT_EQ(outer.AttachedConnection(), nullptr);
  EXPECT_EQ(inner.AttachedConnection(), nullptr);
}

TEST(Intercept, AttachRemembersTheConnection) {
  TIdConnectionIntercept intercept;
  TIdComponent connection;
  TIdComponent* seen = nullptr;
  // Checks that the sender is the intercept itself and that the connection pointer is already set
  // when OnConnect fires.
  intercept.OnConnect = [&](TObject* ASender) {
    EXPECT_EQ(ASender, &intercept);
    seen = intercept.AttachedConnection();
  };
  intercept.AttachConnection(&connection);
  EXPECT_EQ(seen, &connection);
  EXPECT_TRUE(intercept.ClientSide());
}

TEST(Intercept, AFilterMayRewriteTheBlockAndItsSize) {
  TIdConnectionIntercept intercept;
  intercept.OnReceive = [](TObject*, TStream& AStream) {
    EXPECT_EQ(AStream.Position(), 0);
    AStream.SetSize(0);
    AStream.WriteString("longer replacement");
  };
  intercept.OnSend = [](TObject*, TStream& AStream) {
    AStream.SetSize(2);
    AStream.Seek(0, soEnd);
  };
  TStringStream received("abc");
  intercept.FilterReceived(received);
  EXPECT_EQ(received.DataString(), "longer replacement");
  // Both positions come back as 0 although the handlers leave them at the end of what they wrote
  // ("longer replacement" and 2), so the stream is rewound after a handler runs.
  EXPECT_EQ(received.Position(), 0);

  TStringStream outgoing("abcdef");
  intercept.FilterOutgoing(outgoing);
  EXPECT_EQ(outgoing.DataString(), "ab");
  EXPECT_EQ(outgoing.Position(), 0);
}

TEST(Intercept, WithoutHandlersTheStreamIsUntouched) {
  TIdConnectionIntercept intercept;
  TStringStream block("abc");
  // Position 2 survives both filters, so the rewind seen above happens only when a handler is set.
  block.SetPosition(2);
  intercept.FilterReceived(block);
  intercept.FilterOutgoing(block);
  EXPECT_EQ(block.DataString(), "abc");
  EXPECT_EQ(block.Position(), 2);
}

TEST(Intercept, ForgetsAChainedInterceptThatIsDestroyed) {
  TIdConnectionIntercept outer;
  auto inner = std::make_unique<TIdConnectionIntercept>();
  outer.SetNextIntercept(inner.get());
  // Destroying inner must clear outer's pointer; without that the FilterReceived below would call
  // into a freed object.
  inner.reset();
  EXPECT_EQ(outer.NextIntercept(), nullptr);
  TStringStream block("x");
  EXPECT_NO_THROW(outer.FilterReceived(block));
}

TEST(Intercept, DestroyingTheOuterOneLeavesTheInnerOneFree) {
  TIdConnectionIntercept inner;
  {
    TIdConnectionIntercept outer;
    outer.SetNextIntercept(&inner);
    TIdConnectionIntercept other;
    // Switching to other and back moves inner's link twice; when outer and other die at the brace,
    // inner is destroyed later and must hold no notice pointing at either.
    outer.SetNextIntercept(&other);
    outer.SetNextIntercept(&inner);
  }
  // inner's removal notices no longer point at the destroyed ones.
  SUCCEED();
}

}  // namespace
