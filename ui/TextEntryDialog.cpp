#include "ui/TextEntryDialog.h"

namespace zk {

TextEntryRequest& CurrentTextEntryRequest() {
  static TextEntryRequest request;
  return request;
}

TextEntryResult& CurrentTextEntryResult() {
  static TextEntryResult result;
  return result;
}

bool ShowTextEntryDialog(const std::string&, const std::optional<std::string>&, const std::optional<std::string>&,
                         QWidget*, std::string*, int, bool, int, int, bool, int, int) {
  return false;
}

int ShowNotice(const std::string&, int, const std::string&) { return 1; }

int EstimateTextHeight(const std::string&, int) { return 12; }

}  // namespace zk
