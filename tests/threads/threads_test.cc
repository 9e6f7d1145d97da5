// SPDX-License-Identifier: MIT
// Many threads converting at once, from the very first call (so that the
// shared policy is built while others already wait for it), give the bytes
// of one thread alone. Built by the tsan preset under ThreadSanitizer.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "mdsafe/mdsafe.h"
#include "mdsafe/mdsafe_c.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;

const std::vector<std::string>& documents() {
  static const std::vector<std::string> docs = {
      "# Title\n\nSome *emphasis*, `code` and a [link](http://example.com \"t\").\n",
      "<script>alert(1)</script><img src=x onerror=y> <a href='javascript:x'>z</a>",
      "> - a\n>   1. b\n>      ```\n>      c\n>      ```\n\n[r]: /u 'T'\n\n[r] ![i](/p.png)",
      "<table><tr><td style=x>1</td></tr></table>\n\n***a**b* __c__ &amp; &notin; &#x41;",
      "a\r\n- b\r\n\r\n    c\r\n",
  };
  return docs;
}

// Through the C interface, with `options` bits.
std::string renderC(const std::string& d, unsigned options) {
  size_t n = 0;
  char* c = mdsafe_render(d.data(), d.size(), options, &n);
  std::string s = c != nullptr ? std::string(c, n) : "(NULL)";
  mdsafe_free(c);
  return s;
}

TEST(Threads, ConcurrentConversionsMatchOneThread) {
  const auto& docs = documents();
  // Odd threads normalise newlines; every fourth thread goes through C.
  std::vector<std::vector<std::string>> got(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      mdsafe::Options opts;
      opts.normalizeNewlines = t % 2 == 1;
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; r++) {
        for (size_t i = 0; i < docs.size(); i++) {
          std::string out = t % 4 == 3 ? renderC(docs[i], MDSAFE_NORMALIZE_NEWLINES)
                                       : mdsafe::render(docs[i], opts);
          if (r == 0) {
            got[t].push_back(out);
          } else {
            EXPECT_EQ(out, got[t][i]) << "thread " << t << ", document " << i;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();

  mdsafe::Options normalize;
  normalize.normalizeNewlines = true;
  for (int t = 0; t < kThreads; t++) {
    for (size_t i = 0; i < docs.size(); i++) {
      std::string want = mdsafe::render(docs[i], t % 2 == 1 ? normalize : mdsafe::Options{});
      EXPECT_EQ(got[t][i], want) << "thread " << t << ", document " << i;
    }
  }
}

}  // namespace
