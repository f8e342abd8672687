// A modal dialog for entering or viewing a multi-line text.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace zk {

// What the caller asked for; filled by ShowTextEntryDialog, read by the dialog.
struct TextEntryRequest {
  std::string prompt;
  std::string title;
  std::string initialText;
  int inputMode = 0;  // 0 normal entry, 1 read-only
  int bodyWidth = 0;  // 0: design width
  int bodyHeight = 0; // 0: design height
  bool viewOnly = false;
  bool scrollBars = false;
  int margin = 0;
  bool maximised = false;
  int importButtons = 0;  // 1 contents, 2 paths, 3 both
};

struct TextEntryResult {
  bool confirmed = false;
  std::string text;
};

// The program-wide request and result of the dialog.
TextEntryRequest& CurrentTextEntryRequest();
TextEntryResult& CurrentTextEntryResult();

// What a caller gives ShowTextEntryDialog, each part named.
struct TextEntryOptions {
  std::string initialText;
  std::optional<std::string> prompt;  // omitted (nullopt) differs from empty
  std::optional<std::string> title;
  QWidget* owner = nullptr;
  std::string* result = nullptr;  // none: the dialog is a read-only viewer
  int inputMode = 0;
  bool maximised = false;
  int bodyWidth = 0;
  int bodyHeight = 0;
  bool scrollBars = false;
  int margin = 0;
  int importButtons = 0;
};

// True when the user pressed "确定".
bool ShowTextEntryDialog(const TextEntryOptions& options);

// The same, part by part.
bool ShowTextEntryDialog(const std::string& initialText, const std::optional<std::string>& prompt = std::nullopt,
                         const std::optional<std::string>& title = std::nullopt, QWidget* owner = nullptr,
                         std::string* result = nullptr, int inputMode = 0, bool maximised = false,
                         int bodyWidth = 0, int bodyHeight = 0, bool scrollBars = false, int margin = 0,
                         int importButtons = 0);

// A message box with the information icon, system-modal, titled "Zelk：" when title is empty.
int ShowNotice(const std::string& text, int flags, const std::string& title);

// Pixels a wrapped text needs in a box `width` pixels wide, with a 6 x 12 character cell.
// Lengths are bytes of program text; an empty text needs no row.
int EstimateTextHeight(const std::string& text, int width);

// Places the prompt, the body, the row of editing buttons and "确定"/"取消" of the
// open dialog after its client size, with `dialogMargin` pixels around them.
void LayoutTextEntryDialog(QWidget* dialog, int dialogMargin);

}  // namespace zk
