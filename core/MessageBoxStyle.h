// Message box style bits and button ids, valued as the Windows message box's: the settings
// store and the window hand them to zk::Dialogs unchanged. No widgets here.
#pragma once

namespace zk {

enum MessageBoxStyle {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbSystemModal = 0x1000,
  kMbTaskModal = 0x2000,
};
enum MessageBoxResult { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Every bit that one of the icons sets.
constexpr int kMbIconBits = kMbIconError | kMbIconQuestion | kMbIconWarning | kMbIconInformation;

}  // namespace zk
