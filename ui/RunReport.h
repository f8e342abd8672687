// What the window's runs share: the window's state read from its controls, and the
// problems of a run shown without a message box.
#pragma once

#include <vector>

#include "batch/TextEncoding.h"
#include "core/MatchOptions.h"
#include "session/RunProblems.h"
#include "session/WindowState.h"

class QWidget;

namespace zk {

class Label;
class TextBox;

// The encoding an item of "组合框文件编码" stands for.
TextEncoding EncodingOfItem(int item);

// The seven option boxes as they are ticked now.
MatchOptions ReadMatchOptions(const QWidget* window);
// Options, template, folders, encoding, filter and tab as the controls hold them now.
WindowState ReadWindowState(const QWidget* window);

// Red frame, marked places and the engine's words on the expression box.
void ShowProblems(const RunProblems& problems, TextBox* box);
// A short red note after the caption, the full story in its tooltip. The note is
// laid out between the controls that lie over the caption: after the rightmost shown
// one of `left`, before `rightButton`.
void ShowProblems(const RunProblems& problems, Label* caption, std::vector<const QWidget*> left,
                  const QWidget* rightButton);

}  // namespace zk
