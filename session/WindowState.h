// The main window's state as plain data, taken from its controls at the moment a run
// or a save needs it: the controls (and their tags) stay what holds it.
#pragma once

#include <string>

#include "core/MatchOptions.h"

namespace zk {

struct WindowState {
  MatchOptions options;
  bool autoRun = true;
  std::string outputTemplate = "#0";  // program text
  std::string extractionFolder;        // program text: the folders the batch labels remember
  std::string replacementFolder;
  int encoding = 0;                    // the batch files' TextEncoding (not the combo box's item)
  std::string filter = "*.*";
  int tab = 0;
};

}  // namespace zk
