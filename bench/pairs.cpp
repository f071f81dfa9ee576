// Interleaved pairs of product and anchor runs, and the figures made of them.
#include "bench/pairs.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

CommandRun runCommand(const std::string& command) {
  CommandRun run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0) wait4(pid, &status, 0, &usage);
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakRssKb = usage.ru_maxrss;
  run.status = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

double timeCommand(const std::string& command) {
  const CommandRun run = runCommand(command);
  if (run.status != 0)
    std::fprintf(stderr, "bench: `%s` failed (%d)\n", command.c_str(), run.status);
  return run.seconds;
}

int pairCount(int fallback) {
  const char* value = std::getenv("GLIMMER_BENCH_PAIRS");
  const int pairs = value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
  return std::max(pairs, 5);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Figure interleave(int pairs, const Trial& product, const Trial& anchor,
                  const std::function<void()>& before) {
  auto run = [&](const Trial& side) {
    if (before) before();
    return side();
  };
  run(product);
  run(anchor);
  std::vector<double> ratios, products, anchors;
  for (int i = 0; i < pairs; ++i) {
    const double p = run(product);
    const double a = run(anchor);
    products.push_back(p);
    anchors.push_back(a);
    ratios.push_back(a > 0 ? p / a : 0);
  }
  Figure f;
  f.pairs = pairs;
  f.median = median(ratios);
  f.min = *std::min_element(ratios.begin(), ratios.end());
  f.max = *std::max_element(ratios.begin(), ratios.end());
  f.productSeconds = median(products);
  f.anchorSeconds = median(anchors);
  return f;
}

void printFigure(const std::string& what, const std::string& anchor, const Figure& f) {
  // A ratio far below 1 would read 0.00 with two decimals: it gets four.
  const int decimals = f.max < 0.05 ? 4 : 2;
  std::printf("%-40s %6.*f x %s (min %.*f, max %.*f; %d pairs; %.3f s against %.3f s)\n",
              what.c_str(), decimals, f.median, anchor.c_str(), decimals, f.min, decimals,
              f.max, f.pairs, f.productSeconds, f.anchorSeconds);
  std::fflush(stdout);
}

}  // namespace bench
