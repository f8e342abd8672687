// The replacement run of the second tab: the expressions as a pipeline over the
// sample text, the outcome into the result box.
#pragma once

class QWidget;

namespace zk {

// Runs over the controls of `window` (the main window). A run started while another
// is unwinding makes the older one give up: only the newest result is shown.
void RunReplacement(QWidget* window);

}  // namespace zk
