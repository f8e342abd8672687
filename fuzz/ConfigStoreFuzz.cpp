// The settings store over an arbitrary text and a sequence of edits, reads and listings
// decoded from the input. The store lives in memory: no file is touched.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/ConfigStore.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr std::size_t kMaxName = 12;
constexpr int kMaxOperations = 24;
constexpr int kMaxPumpEdits = 8;

// A value the line grammar can hold: a line break or a NUL would end it early.
bool FitsOnALine(const std::string& value) {
  return value.find("\r\n") == std::string::npos && value.find('\0') == std::string::npos;
}

// Typed texts keep line breaks as a bar mark, so they must not hold that mark's lead byte.
bool FitsAsTypedText(const std::string& text) { return text.find_first_of(std::string("\xA9\0", 2)) == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zk::fuzz::InputReader in(data, size);
  const std::uint8_t bits = in.Byte();
  // 0: the pump does nothing; 1: it appends text; 2: it queues a write. A pump that changes
  // the content between a write and its read makes the read-back check meaningless.
  const int pumpMode = bits % 3;

  zk::ConfigStore store;
  ZK_FUZZ_CHECK(store.Init("/dev/null/zk-fuzz.ini", zk::MemoryStorage));
  store.SetAlertHandler([](const std::string&, int, const std::string&) {});
  int pumpEdits = 0;
  std::string pumpText = in.Text(kMaxName);
  if (pumpMode != 0) {
    store.SetEventPump([&] {
      if (pumpEdits >= kMaxPumpEdits) return;
      ++pumpEdits;
      if (pumpMode == 1)
        store.SetAllText(pumpText, true);
      else
        store.WriteEntry(pumpText, pumpText, pumpText, false);
    });
  }

  const std::string initial = in.Text(255);
  store.SetAllText(initial, false);
  ZK_FUZZ_CHECK(store.GetAllText() == initial);

  for (int op = 0; op < kMaxOperations && !in.AtEnd(); ++op) {
    const std::uint8_t code = in.Byte();
    const bool immediate = code & 0x80;
    const std::string a = in.Text(kMaxName), b = in.Text(kMaxName), c = in.Text(kMaxName);
    std::vector<std::string> list;
    switch (code % 10) {
      case 0: {
        const int r = store.WriteEntry(a, b, c, immediate);
        if (r == zk::ConfigStore::kDone && pumpMode == 0 && FitsOnALine(c))
          ZK_FUZZ_CHECK(store.ReadEntry(a, b, "default", false) == c);
        break;
      }
      case 1:
        store.ReadEntry(a, b, c, immediate);
        break;
      case 2:
        store.DeleteEntry(a, b, immediate);
        break;
      case 3:
        store.RenameSection(a, b, immediate);
        break;
      case 4:
        store.RenameKey(a, b, c, immediate);
        break;
      case 5: {
        ZK_FUZZ_CHECK(store.ListSections(list, a, b) == static_cast<int>(list.size()));
        ZK_FUZZ_CHECK(store.ListKeys(list, a, b, c, a, b) == static_cast<int>(list.size()));
        ZK_FUZZ_CHECK(store.ListSectionsWithKey(a, list) == static_cast<int>(list.size()));
        ZK_FUZZ_CHECK(store.ListKeysWithValue(b, list, c) == static_cast<int>(list.size()));
        break;
      }
      case 6: {
        const std::string text = store.GetAllText();
        const long from = static_cast<long>(in.Byte()), to = from + static_cast<long>(in.Byte());
        const long at = store.FindHeaderBetween(from, to);
        if (at != -1) ZK_FUZZ_CHECK(at > from && at < to && text[static_cast<std::size_t>(at) - 1] == '[');
        const std::string between = zk::TextBetween(text, a, b);
        ZK_FUZZ_CHECK(text.find(between) != std::string::npos);
        break;
      }
      case 7: {
        store.SetGroup(a);
        if (store.SetText(b, c) && pumpMode == 0 && FitsAsTypedText(c)) ZK_FUZZ_CHECK(store.GetText(b, "") == c);
        const bool flag = code & 1;
        if (store.SetBool(b, flag) && pumpMode == 0) ZK_FUZZ_CHECK(store.GetBool(b, !flag) == flag);
        break;
      }
      case 8: {
        store.SetGroup(a);
        const zk::DateTime date{static_cast<int>(in.Byte()) * 16 - 1000, in.Byte() % 12 + 1, in.Byte() % 31 + 1,
                                in.Byte() % 24, in.Byte() % 60, in.Byte() % 60};
        if (store.SetDate(b, date) && pumpMode == 0) {
          const zk::DateTime back = store.GetDate(b, {1, 1, 1, 0, 0, 0});
          ZK_FUZZ_CHECK(back.year == date.year && back.month == date.month && back.day == date.day &&
                        back.hour == date.hour && back.minute == date.minute && back.second == date.second);
        }
        const double number = static_cast<double>(static_cast<std::int8_t>(in.Byte())) / (in.Byte() | 1) * 1e6;
        if (store.SetNumber(b, number) && pumpMode == 0)
          ZK_FUZZ_CHECK(std::fabs(store.GetNumber(b, 0) - number) <= 1e-9 * std::fabs(number));
        break;
      }
      case 9: {
        const std::string before = store.GetAllText();
        store.SetAllText(a, immediate);
        ZK_FUZZ_CHECK(store.GetAllText() == (immediate ? before + a : a));
        break;
      }
    }
  }
  return 0;
}
