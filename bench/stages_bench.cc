// SPDX-License-Identifier: MIT
// Per-stage benchmarks on the shared corpus files: the block phase, the
// inline phase, rendering, sanitizing the engine's HTML, and the whole
// filter as the handler runs it. MB/s are bytes of Markdown input per second
// (for sanitizing: bytes of the engine's HTML).
//
//   cmake --workflow --preset bench          # builds them
//   build-bench/stages_bench                 # runs them all
//   build-bench/stages_bench --benchmark_filter=large
//
// The corpus directory is MDSAFE_BENCH_CORPUS, or ../shared/bench/corpus
// beside the checkout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/filter.h"
#include "markdown/block.h"
#include "markdown/inline.h"
#include "markdown/markdown.h"
#include "sanitizer/policies.h"

namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The block phase alone: the tree with every block closed, no inline nodes.
std::unique_ptr<md::Markdown> blocks(const std::string& input) {
  auto p = md::New({md::WithNoExtensions()});
  md::block(*p, input);
  while (p->tip != nullptr) p->closeTip();
  return p;
}

void inlines(md::Markdown& p) {
  md::Walk(p.doc, [&p](md::Node* n, bool) {
    if (n->Type == md::Paragraph || n->Type == md::Heading || n->Type == md::TableCell) {
      md::parseInline(p, n, n->literal());
      return md::WalkSkipSubtree;
    }
    return md::WalkContinue;
  });
}

void setBytes(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void blockPhase(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    auto p = blocks(input);
    benchmark::DoNotOptimize(p->doc);
  }
  setBytes(state, input.size());
}

void inlinePhase(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    state.PauseTiming();
    auto p = blocks(input);
    state.ResumeTiming();
    inlines(*p);
    benchmark::DoNotOptimize(p->doc);
    state.PauseTiming();
    p.reset();
    state.ResumeTiming();
  }
  setBytes(state, input.size());
}

void rendering(benchmark::State& state, const std::string& input) {
  auto p = md::New({md::WithNoExtensions()});
  md::Node* doc = p->Parse(input);
  for (auto _ : state) {
    // A fresh renderer per run: it keeps state between nodes.
    auto q = md::New({md::WithNoExtensions()});
    std::string out;
    out.reserve(input.size() + input.size() / 4 + 64);
    md::Renderer& r = *q->renderer;
    r.RenderHeader(out, doc);
    md::Walk(doc, [&](md::Node* n, bool entering) { return r.RenderNode(out, n, entering); });
    r.RenderFooter(out, doc);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, input.size());
}

void sanitizing(benchmark::State& state, const std::string& input) {
  const std::string html = md::Run(input, {md::WithNoExtensions()});
  const sanitizer::Policy& policy = sanitizer::UGCPolicy();
  for (auto _ : state) {
    std::string out = policy.SanitizeBytes(html);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, html.size());
}

void wholeFilter(benchmark::State& state, const std::string& input) {
  for (auto _ : state) {
    std::string out = driver::filter(input);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(state, input.size());
}

std::filesystem::path corpusDir() {
  if (const char* d = std::getenv("MDSAFE_BENCH_CORPUS")) return d;
  return std::filesystem::path(MDSAFE_SOURCE_DIR) / ".." / "shared" / "bench" / "corpus";
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = corpusDir();
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".md") files.push_back(e.path());
  }
  if (files.empty()) {
    std::fprintf(stderr, "stages_bench: no .md files in %s (set MDSAFE_BENCH_CORPUS)\n",
                 dir.c_str());
    return 2;
  }
  std::sort(files.begin(), files.end());
  // The inputs live until the end of main, which the registered lambdas outlive not.
  std::vector<std::unique_ptr<std::string>> inputs;
  struct Stage {
    const char* name;
    void (*run)(benchmark::State&, const std::string&);
  };
  const Stage stages[] = {{"block", blockPhase},
                          {"inline", inlinePhase},
                          {"render", rendering},
                          {"sanitize", sanitizing},
                          {"filter", wholeFilter}};
  for (const auto& f : files) {
    inputs.push_back(std::make_unique<std::string>(readFile(f)));
    const std::string* in = inputs.back().get();
    for (const Stage& s : stages) {
      benchmark::RegisterBenchmark((std::string(s.name) + "/" + f.stem().string()).c_str(),
                                   [run = s.run, in](benchmark::State& st) { run(st, *in); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
