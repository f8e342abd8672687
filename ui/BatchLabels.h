// The two batch labels: choosing the inputs, running the batch over them with the
// window's expressions and options, the progress title, the stop request and the
// completion question.
#pragma once

class QWidget;

namespace zk {

class JobRunner;

// A left or right press on "标签批量提取" (extraction) or "标签批量替换". The inputs are
// chosen at once; the listing of a folder and the batch itself run as a job of `jobs`,
// and the label shows "立即停止.." until it is complete. While one runs, a press on
// either label asks it to stop.
void BatchLabelPressed(QWidget* window, JobRunner& jobs, bool extraction, bool rightButton, int keyState);

// The caption of an idle batch label.
const char* IdleBatchCaption(bool extraction);

}  // namespace zk
