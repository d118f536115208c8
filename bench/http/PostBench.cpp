// Small POST requests over one keep-alive connection, the client against
// curl on the same nginx in the same run: 200 POSTs of a 1 KiB body each
// (curl: all URLs in one process with the same --data-binary). A POST whose
// body leaves in a send of its own waits for the server's delayed
// acknowledgement of the head, some 40 ms a request; the ratio shows
// whether that stall is gone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/http/CurlComparison.h"
#include "http/IdHTTP.h"
#include "tests/support/NginxServer.h"

namespace {

constexpr int kPosts = 200;
constexpr int kBodyBytes = 1024;

NginxServer& Server() {
  static std::unique_ptr<NginxServer> server = [] {
    auto s = std::make_unique<NginxServer>();
    // nginx reads and drops the body, then answers; the connection stays.
    s->AddLocations("location = /post { return 200 \"ok\"; }");
    if (!s->Start()) throw std::runtime_error("nginx: " + s->Error());
    return s;
  }();
  return *server;
}

// ARange 0: the defaults; otherwise SendBufferSize is ARange, and a body
// larger than it leaves in sends of its own after the head, as every body
// once did.
void BM_Post200_Ours(benchmark::State& state) {
  const std::string url = Server().Url("/post");
  const std::string payload(kBodyBytes, 'd');
  const std::string name = state.range(0) == 0 ? "post ours" : "post ours, body sent apart";
  for (auto _ : state) {
    TIdHTTP http;
    if (state.range(0) > 0) http.SendBufferSize = int(state.range(0));
    double start = Now();
    for (int i = 0; i < kPosts; ++i) {
      TStringStream upload(payload);
      TStringStream answer;
      http.PerformRequest(hvPost, url, &upload, &answer);
      if (answer.DataString() != "ok") state.SkipWithError("wrong answer");
    }
    Record(name, Now() - start);
  }
}

void BM_Post200_Curl(benchmark::State& state) {
  const std::string url = Server().Url("/post");
  const std::string body = Server().Dir() + "/post-body.bin";
  const std::string config = Server().Dir() + "/curl-posts.txt";
  {
    std::ofstream(body) << std::string(kBodyBytes, 'd');
    std::ofstream out(config);
    out << "data-binary = \"@" << body << "\"\n";
    for (int i = 0; i < kPosts; ++i)
      out << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
  }
  for (auto _ : state) {
    double start = Now();
    RunCurl({"-K", config});
    Record("post curl", Now() - start);
  }
}

BENCHMARK(BM_Post200_Ours)->Arg(0)->Arg(512)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Post200_Curl)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& best = BestSeconds();
  if (best.count("post ours") && best.count("post curl")) {
    std::printf("%d POSTs of %d bytes, best of 3: ours %.3f s  curl %.3f s  ratio ours/curl %.2f\n",
                kPosts, kBodyBytes, best["post ours"], best["post curl"],
                best["post ours"] / best["post curl"]);
  }
  if (best.count("post ours, body sent apart") && best.count("post curl")) {
    std::printf(
        "the same with the body sent apart from the head: ours %.3f s  ratio ours/curl %.2f\n",
        best["post ours, body sent apart"], best["post ours, body sent apart"] / best["post curl"]);
  }
  return 0;
}
