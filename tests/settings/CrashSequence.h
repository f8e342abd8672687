// The edits the crash test's child makes, step by step (large values, so that a file
// written in place would be caught half-written); the test replays them in memory to
// know every state the file may legally be in.
#pragma once

#include <string>

#include "settings/ConfigStore.h"

namespace zk::test {

inline void CrashStep(ConfigStore& store, int i) {
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "s" + std::to_string(...).
  auto name = [](char c, int n) { return std::string(1, c).append(std::to_string(n)); };
  const std::string section = name('s', i / 5 % 4);
  const std::string key = name('k', i % 9);
  switch (i % 7) {
    case 4:
      store.DeleteEntry(section, name('k', (i + 1) % 9), false);
      break;
    case 6:
      if (i % 3 == 0) {
        store.DeleteEntry(section, "", false);
        break;
      }
      [[fallthrough]];
    default:
      store.WriteEntry(section, key, std::string(static_cast<size_t>(i * 7919 % 40000), static_cast<char>('a' + i % 26)),
                       false);
  }
}

}  // namespace zk::test
