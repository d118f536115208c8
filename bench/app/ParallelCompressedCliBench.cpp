// linkgrab-cli's parallel and compressed modes, each against what a user
// would do instead, in the same run:
//   - 64 URLs spread over 4 loopback servers that each answer after 50 ms:
//     `linkgrab-cli -Z --parallel-max 8` against the same command without
//     -Z (one URL after another); the same output bytes, and the ratio of
//     the wall-clock times (target: at most 0.2).
//   - a 100 MiB HTML page served gzip-compressed by nginx:
//     `linkgrab-cli --compressed URL` against
//     `curl --compressed -s URL | grep -oE PATTERN`; the same lines, and the
//     ratio of the times (target: at most 1.2).
// Each command runs 3 times in turns; the best time of each counts.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackListener.h"
#include "tests/support/NginxServer.h"
#include "tests/support/ProgramRun.h"

namespace {

constexpr int kServers = 4;
constexpr int kUrls = 64;
constexpr int kDelayMs = 50;
constexpr size_t kCompressedPageBytes = 100u << 20;
constexpr int kRuns = 3;
constexpr const char* GrepPattern = "h?ttp://[a-zA-Z0-9+.;/$?%!*:,~_&@=-]+";

// A keep-alive HTTP server on loopback that answers each request after a
// fixed delay, with a small page naming the path asked for. A thread per
// connection; every wait is bounded, and the destructor stops and joins
// them all.
class DelayedServer {
 public:
  DelayedServer() : FListener(64) {
    FAcceptor = std::thread([this] { AcceptLoop(); });
  }
  ~DelayedServer() {
    FStop = true;
    FAcceptor.join();
    std::lock_guard<std::mutex> lock(FLock);
    for (std::thread& t : FConnections)
      t.join();
  }
  DelayedServer(const DelayedServer&) = delete;
  DelayedServer& operator=(const DelayedServer&) = delete;

  int Port() const { return FListener.Port(); }

 private:
  // Waits up to 100 ms at a time so that FStop is seen promptly.
  bool Readable(int AFd) {
    pollfd p{AFd, POLLIN, 0};
    return poll(&p, 1, 100) > 0;
  }

  void AcceptLoop() {
    while (!FStop) {
      if (!Readable(FListener.Fd())) continue;
      const int fd = accept4(FListener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(FLock);
      FConnections.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int AFd) {
    std::string pending;
    char buffer[4096];
    // A connection idle for 10 s is closed.
    for (int idle = 0; !FStop && idle < 100;) {
      const size_t end = pending.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (!Readable(AFd)) {
          ++idle;
          continue;
        }
        const ssize_t n = recv(AFd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        pending.append(buffer, size_t(n));
        idle = 0;
        continue;
      }
      const std::string request = pending.substr(0, end);
      pending.erase(0, end + 4);
      const size_t pathStart = request.find(' ') + 1;
      const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
      std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs));
      const std::string body =
          "<html><a href=\"http://127.0.0.1:" + std::to_string(FListener.Port()) + path +
          "/next\">next</a> ttp://mirror.example" + path + "</html>\n";
      const std::string response =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      if (send(AFd, response.data(), response.size(), MSG_NOSIGNAL) != ssize_t(response.size())) {
        break;
      }
    }
    close(AFd);
  }

  LoopbackListener FListener;
  std::atomic<bool> FStop{false};
  std::thread FAcceptor;
  std::mutex FLock;
  std::vector<std::thread> FConnections;
};

// Best wall-clock seconds of kRuns runs of each command, in turns; false
// when a run failed or the outputs differ.
bool Compare(const char* AName, const std::vector<std::string>& AOurs,
             const std::vector<std::string>& ATheirs, double ATarget) {
  double best[2] = {1e9, 1e9};
  std::string outputs[2];
  for (int run = 0; run < kRuns; ++run) {
    for (int which = 0; which < 2; ++which) {
      const auto start = std::chrono::steady_clock::now();
      const ProgramResult r = RunProgram(which == 0 ? AOurs : ATheirs, {}, 120000);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (r.Status != 0) {
        std::printf("%s: command %d failed (%d): %s\n", AName, which, r.Status, r.Err.c_str());
        return false;
      }
      best[which] = std::min(best[which], seconds);
      outputs[which] = r.Out;
    }
  }
  const bool same = outputs[0] == outputs[1];
  const double ratio = best[0] / best[1];
  std::printf(
      "%-44s ours %.3f s, theirs %.3f s, ratio %.3f (target <= %.2f) %s; output %zu bytes, %s\n",
      AName, best[0], best[1], ratio, ATarget, ratio <= ATarget ? "met" : "MISSED",
      outputs[0].size(), same ? "identical" : "DIFFERENT");
  return same && ratio <= ATarget;
}

bool BenchParallel() {
  std::vector<std::unique_ptr<DelayedServer>> servers;
  for (int i = 0; i < kServers; ++i)
    servers.push_back(std::make_unique<DelayedServer>());
  std::vector<std::string> sequential = {BinDir() + "/linkgrab-cli"};
  for (int i = 0; i < kUrls; ++i) {
    sequential.push_back("http://127.0.0.1:" + std::to_string(servers[i % kServers]->Port()) +
                         "/page" + std::to_string(i));
  }
  std::vector<std::string> parallel = sequential;
  parallel.insert(parallel.begin() + 1, {"-Z", "--parallel-max", "8"});
  return Compare("64 URLs, 4 servers, 50 ms: -Z 8 vs in turn", parallel, sequential, 0.2);
}

// HTML paragraphs with links of several kinds, like a large listing page.
std::string MakePage(size_t ASize) {
  std::string page = "<!DOCTYPE html>\n<html><body>\n";
  for (unsigned i = 0; page.size() < ASize; ++i) {
    const std::string n = std::to_string(i);
    page += "<p>Entry " + n + " with ordinary words and punctuation (like this); " +
            "<a href=\"http://www.example.com/articles/" + n +
            "/index.html?ref=list&amp;page=" + n + "\">article " + n +
            "</a>, a mirror at ttp://mirror" + n + ".example.net/pub/file-" + n +
            ".tar.gz. and https://secure.example.org/" + n + " which is not listed.</p>\n";
  }
  return page + "</body></html>\n";
}

std::string Gzip(const std::string& AData) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, uLong(AData.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AData.data()));
  z.avail_in = uInt(AData.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : std::string();
}

bool BenchCompressed() {
  NginxServer nginx;
  const std::string gzip = Gzip(MakePage(kCompressedPageBytes));
  nginx.WriteFile("page.html.gz", gzip);
  nginx.AddLocations("location = /page.html { alias " + nginx.Root() +
                     "/page.html.gz; default_type text/html; "
                     "add_header Content-Encoding gzip; }\n");
  if (!nginx.Start()) {
    std::printf("nginx did not start: %s\n", nginx.Error().c_str());
    return false;
  }
  const std::string url = nginx.Url("/page.html");
  std::printf("compressed page: %zu MiB of HTML, %zu bytes gzip\n", kCompressedPageBytes >> 20,
              gzip.size());
  return Compare(
      "100 MiB page, gzip: --compressed vs curl|grep",
      {BinDir() + "/linkgrab-cli", "--compressed", url},
      {"sh", "-c", "curl --compressed -s '" + url + "' | LC_ALL=C grep -oE '" + GrepPattern + "'"},
      1.2);
}

}  // namespace

int main() {
  const bool parallel = BenchParallel();
  const bool compressed = BenchCompressed();
  return parallel && compressed ? 0 : 1;
}
