/*
 * Fetches the URLs of one command on a pool of threads and hands the results back in URL order.
 * Each worker claims the next index from an atomic counter. It stores that URL's result in
 * FResults, marks FDone under FLock and signals FChanged. Run waits for each index in turn, emits
 * that result, and joins the workers only after every result is out.
 */
#include "app/cli/CliParallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

#include "app/cli/CliClient.h"
#include "app/cli/CliMessages.h"

namespace {

class TParallelRun {
 public:
  TParallelRun(const TCliOptions& AOptions, std::ostream& AOut, std::ostream& AErr,
               TIdCookieManager* ACookies)
      : FOptions(AOptions),
        FCookies(ACookies),
        FOut(AOut),
        FErr(AErr),
        FResults(AOptions.Urls.size()),
        FDone(AOptions.Urls.size(), false) {}

  // The first non-success status in URL order wins. Statuses 0, 3, 1 return 3.
  int Run(const std::function<void(const TUrlResult&)>& AEmit) {
    StartWorkers();
    int status = ceSuccess;
    for (size_t i = 0; i < FResults.size(); ++i) {
      TUrlResult result = WaitFor(i);
      {
        // Emitted under the lock that the workers' status lines take, so
        // that a line never lands inside a block.
        std::lock_guard<std::mutex> lock(FLock);
        AEmit(result);
      }
      if (status == ceSuccess) status = result.Status;
    }
    for (std::thread& worker : FWorkers)
      worker.join();
    return status;
  }

 private:
  void StartWorkers() {
    // Capped at the number of URLs: ParallelMax 8 with 3 URLs starts 3 threads. With ParallelMax 0
    // no thread starts, and Work runs here before any WaitFor.
    const size_t count = std::min<size_t>(size_t(FOptions.ParallelMax), FResults.size());
    for (size_t i = 0; i < count; ++i) {
      try {
        FWorkers.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // the workers that did start share the URLs
      }
    }
    // Not even one thread: the URLs are fetched here, one after another.
    if (FWorkers.empty()) Work();
  }

  void Work() {
    std::unique_ptr<TCliClient> client;
    std::string setupFailure;
    // A failed client setup does not end the worker. It still claims URLs and records each one as
    // ceFailure, so every index gets marked done and WaitFor cannot block forever.
    try {
      client = std::make_unique<TCliClient>(FOptions, FCookies);
      if (FOptions.Verbose) {
        client->ReportProgress([this](const std::string& ALine) {
          std::lock_guard<std::mutex> lock(FLock);
          FErr << ALine << '\n';
        });
      }
    } catch (const std::exception& e) {
      setupFailure = e.what();
    }
    // The streams a fetch sees: -o (the only user of them) takes a single
    // URL and never comes here.
    const TCliStreams streams{FOut, FErr, false};
    // The atomic post-increment hands each index to exactly one worker.
    for (size_t i = FNext++; i < FResults.size(); i = FNext++) {
      TUrlResult result;
      if (client) {
        std::string block;
        result = FetchUrl(*client, FOptions, FOptions.Urls[i], streams,
                          [&block](std::string_view AText) { block += AText; });
        result.Out = std::move(block);
      } else {
        result.Status = ceFailure;
        result.Message =
            "linkgrab-cli: " + OnOneLine(FOptions.Urls[i]) + ": " + OnOneLine(setupFailure);
      }
      // FDone is a std::vector<bool>, whose packed elements share storage, so marking an element
      // done must hold the same lock that WaitFor reads under.
      std::lock_guard<std::mutex> lock(FLock);
      FResults[i] = std::move(result);
      FDone[i] = true;
      FChanged.notify_all();
    }
  }

  TUrlResult WaitFor(size_t AIndex) {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [&] { return bool(FDone[AIndex]); });
    // Each index is waited for and moved out exactly once.
    return std::move(FResults[AIndex]);
  }

  const TCliOptions& FOptions;
  TIdCookieManager* FCookies;
  std::ostream& FOut;
  std::ostream& FErr;
  std::vector<TUrlResult> FResults;
  std::vector<bool> FDone;
  std::atomic<size_t> FNext{0};
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<std::thread> FWorkers;
};

}  // namespace

int RunParallel(const TCliOptions& AOptions, std::ostream& AOut, std::ostream& AErr,
                const std::function<void(const TUrlResult&)>& AEmit, TIdCookieManager* ACookies) {
  return TParallelRun(AOptions, AOut, AErr, ACookies).Run(AEmit);
}
