/*
 * Keeps one note object per caption label and builds the label's red note from the last problems,
 * plus a word while a job runs or after one was stopped. Watch enters the running state only when
 * the single-shot delay fires and the runner is still busy. Render joins the parts, writes them to
 * the label and fits the label's side margins between its neighbours.
 */
#include "ui/CaptionNote.h"

#include <QEvent>

#include <algorithm>

#include "core/ProgramText.h"
#include "session/RunProblems.h"
#include "ui/Controls.h"
#include "ui/JobRunner.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {
const char* const kName = "标题注释";
}

CaptionNote::CaptionNote(Label* caption) : QObject(caption), caption_(caption) {
  setObjectName(QU(kName));
  delay_.setSingleShot(true);
  delay_.setInterval(kRunningNoteDelayMs);
  caption->installEventFilter(this);
}

CaptionNote* CaptionNote::Of(Label* caption) {
  // Found by its fixed object name among direct children only, so later calls reuse the same
  // object instead of adding another filter and timer.
  if (auto* note = caption->findChild<CaptionNote*>(QU(kName), Qt::FindDirectChildrenOnly)) return note;
  return new CaptionNote(caption);
}

void CaptionNote::SetNeighbours(std::vector<const QWidget*> left, const QWidget* right) {
  left_.assign(left.begin(), left.end());
  right_ = right;
  Render();
}

void CaptionNote::SetProblems(const std::string& note, const std::string& details) {
  problems_ = note;
  problemDetails_ = details;
  Render();
}

void CaptionNote::Watch(JobRunner& jobs) {
  connect(&jobs, &JobRunner::busyChanged, this, [this](bool busy) {
    if (busy) {
      delay_.start();
      return;
    }
    delay_.stop();
    if (state_ == RunState::kRunning) {
      state_ = RunState::kIdle;
      Render();
    }
  });
  connect(&delay_, &QTimer::timeout, this, [this, runner = QPointer<JobRunner>(&jobs)] {
    // A runner that is gone or no longer busy at timeout means a short job, and the state stays as
    // it was.
    if (!runner || !runner->busy()) return;
    state_ = RunState::kRunning;
    Render();
  });
}

void CaptionNote::RunStarted() {
  // Only a stopped state is cleared here; kRunning is left to the busy signal.
  if (state_ != RunState::kStopped) return;
  state_ = RunState::kIdle;
  Render();
}

void CaptionNote::RunStopped(bool replacing) {
  state_ = RunState::kStopped;
  stoppedReplacing_ = replacing;
  Render();
}

void CaptionNote::Render() {
  std::string note = problems_;
  std::string details = problemDetails_;
  auto add = [](std::string& to, const std::string& part, const std::string& separator) {
    if (!to.empty()) to += separator;
    to += part;
  };
  if (state_ == RunState::kRunning) {
    add(note, RunningNote(), PT("；"));
  } else if (state_ == RunState::kStopped) {
    add(note, StoppedNote(), PT("；"));
    add(details, StoppedDetails(stoppedReplacing_), "\r\n");
  }
  if (note.empty()) {
    caption_->setContentsMargins(0, 0, 0, 0);
  } else {
    // The left margin is how far the rightmost shown left neighbour reaches past the caption's
    // left edge: with the caption at x 10 and a button at x 10 and width 60, it is 60.
    int left = 0;
    for (const QWidget* w : left_)
      if (w && !w->isHidden()) left = std::max(left, w->x() + w->width() - caption_->x());
    const int right = right_ ? caption_->x() + caption_->width() - right_->x() : 0;
    caption_->setContentsMargins(left, 0, std::max(0, right), 0);
  }
  caption_->setNote(note, details);
}

bool CaptionNote::eventFilter(QObject* watched, QEvent* event) {
  // The buttons beside the caption keep their places while it grows or shrinks.
  if (watched == caption_ && event->type() == QEvent::Resize && !caption_->note().empty()) Render();
  return QObject::eventFilter(watched, event);
}

}  // namespace zk
