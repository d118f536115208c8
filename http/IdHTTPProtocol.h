// The exchange: the wire side of one HTTP pass. It writes one request head
// (with a small body in the same send) and reads one response, its head and
// its body, over the client's connection, within the client's limits.
//
// It does not decide what a response means and handles no redirects,
// authentication or cookies: that is the client's pass loop (IdHTTP.cpp),
// which fills Outbound before the send and acts on Inbound after the read.
#pragma once

#include <memory>
#include <string>

#include "base/Stream.h"
#include "http/IdHTTPLimits.h"
#include "http/IdHTTPRecords.h"
#include "tcp/IdTCPConnection.h"

class TIdHTTPProtocol : public TObject {
 public:
  // AClient only names the client in the records; everything goes through
  // AConnection.
  TIdHTTPProtocol(TIdTCPConnection& AConnection, const TIdHTTPLimits& ALimits,
                  TIdCustomHTTP* AClient = nullptr);
  ~TIdHTTPProtocol() override;
  TIdHTTPProtocol(const TIdHTTPProtocol&) = delete;
  TIdHTTPProtocol& operator=(const TIdHTTPProtocol&) = delete;

  // The request of the pass being sent (or last sent).
  TIdHTTPRequest& Outbound() { return *FOutbound; }
  // The response being read (or last read).
  TIdHTTPResponse& Inbound() { return *FInbound; }

  // Writes the request line of Outbound, its WireHeaders as they stand and
  // the empty line in one send. With ABody, the whole of that stream
  // follows the head in the same send.
  void SendRequestHead(TIdHTTPProtocolVersion AVersion, TStream* ABody = nullptr);
  // Reads a status line into Inbound. AInterim: one that follows an
  // interim response of the same request (the limits of a head count the
  // final response together with the interim ones before it). A line that
  // is no status line raises EIdHTTPMalformedResponse; AEmptyAllowed lets
  // an empty one through for the caller to judge.
  void ReadStatusLine(bool AInterim, bool AEmptyAllowed = false);
  // Reads the header lines after the status line into Inbound and parses
  // them; a line that is no header line raises EIdHTTPMalformedResponse. A server that closes the
  // connection inside them ends the head there (HeadEndedByClose).
  void ReadResponseHeaders();
  bool HeadEndedByClose() const { return FHeadEndedByClose; }
  // Counts the cookies Inbound sets against the limit of one response.
  void CountResponseCookies(int ACount) { FHeadReader.CountCookies(ACount); }

  // Whether Inbound has a body at all: responses to HEAD, interim
  // responses, 204, 304 and a 2xx answer to CONNECT end with their head.
  bool ResponseHasBody();
  // Reads the body of Inbound, when it has one, into AStream. True when the
  // framing leaves the connection unfit for another request.
  bool ReadBody(TStream& AStream);

 private:
  TIdTCPConnection& FConnection;
  TIdHTTPHeadReader FHeadReader;
  std::unique_ptr<TIdHTTPRequest> FOutbound;
  std::unique_ptr<TIdHTTPResponse> FInbound;
  bool FHeadEndedByClose = false;
};
