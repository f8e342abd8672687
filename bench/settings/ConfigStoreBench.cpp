// Settings store speed on this machine's disk: the main window's save (a burst of 40 typed
// writes into a file of 200 entries) and 1,000 reads of random keys from that file.
// Run with --benchmark_repetitions=N to get medians.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/ProgramText.h"
#include "settings/ConfigStore.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSections = 10;
constexpr int kKeysPerSection = 20;

// Sections are named from 主界面.0 to 主界面.9, in program text.
std::string Section(int s) { return zk::PT("主界面") + "." + std::to_string(s); }
// Keys are named from 编辑框0 to 编辑框19.
std::string Key(int k) { return zk::PT("编辑框") + std::to_string(k); }

// A settings file of 200 entries beside this program's build, on the real disk.
class SettingsFile {
 public:
  // mkdtemp makes the folder and writes its unique name over the XXXXXX in place; on failure it
  // returns null, and the run stops because there would be no file to measure.
  SettingsFile() {
    std::string tmpl = (fs::current_path() / "zk-settings-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    std::string text;
    for (int s = 0; s < kSections; ++s) {
      // Lines are joined by CR LF, with none before the first section; the value of key k in
      // section s is s * 1000 + k, so key 7 of section 3 holds 3007.
      text += (s ? "\r\n[" : "[") + Section(s) + "]";
      for (int k = 0; k < kKeysPerSection; ++k) text += "\r\n" + Key(k) + "=" + std::to_string(s * 1000 + k);
    }
    zk::ConfigStore store;
    store.Init(path(), zk::FileStorage);
    store.SetAllText(text, false);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~SettingsFile() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path path() const { return dir_ / "Zelk.ini"; }

 private:
  fs::path dir_;
};

void BM_SaveBurstOf40TypedWrites(benchmark::State& state) {
  SettingsFile file;
  zk::ConfigStore store;
  store.Init(file.path(), zk::FileStorage);
  // Counting rounds makes each timed burst write values that differ from the last burst's.
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (int i = 0; i < 40; ++i) {
      // Entry i goes to section i % 10, key i % 20 and type i % 4: for i = 5, section 5, key 5, a
      // bool.
      store.SetGroup(Section(i % kSections));
      switch (i % 4) {
        case 0: store.SetNumber(Key(i % kKeysPerSection), round * 1.5 + i); break;
        case 1: store.SetBool(Key(i % kKeysPerSection), (round + i) % 2 == 0); break;
        case 2: store.SetText(Key(i % kKeysPerSection), "C:\\data\r\n" + std::to_string(round)); break;
        default: store.SetDate(Key(i % kKeysPerSection), {2026, 12, 12, 13, i, round % 60}); break;
      }
    }
  }
}
BENCHMARK(BM_SaveBurstOf40TypedWrites)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ThousandRandomReads(benchmark::State& state) {
  SettingsFile file;
  zk::ConfigStore store;
  store.Init(file.path(), zk::FileStorage);
  std::mt19937 rng(1);
  std::string sink;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // The generator is seeded with 1, so every run reads the same sequence of keys.
      sink = store.ReadEntry(Section(static_cast<int>(rng() % kSections)), Key(static_cast<int>(rng() % kKeysPerSection)),
                             "", false);
      benchmark::DoNotOptimize(sink);
    }
  }
}
BENCHMARK(BM_ThousandRandomReads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
