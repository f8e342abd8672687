// The two batch labels: choosing the inputs, running the batch over them with the
// window's expressions and options, the progress title, the stop request and the
// completion question.
#pragma once

class QWidget;

namespace zk {

// A left or right press on "标签批量提取" (extraction) or "标签批量替换". While a batch
// runs or its inputs are being chosen, a press on either label asks it to stop.
void BatchLabelPressed(QWidget* window, bool extraction, bool rightButton, int keyState);

// The caption of an idle batch label.
const char* IdleBatchCaption(bool extraction);

}  // namespace zk
