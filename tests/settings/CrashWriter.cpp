// Child of the crash test: opens the settings file and edits it until it is killed.
#include <cstdlib>

#include "settings/ConfigStore.h"
#include "tests/settings/CrashSequence.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  zk::ConfigStore store;
  if (!store.Init(argv[1], zk::FileStorage)) return 3;
  const int steps = std::atoi(argv[2]);
  for (int i = 0; i < steps; ++i) zk::test::CrashStep(store, i);
  return 0;
}
