// The red note after a result caption: the problems of the last run, and a word while a
// run goes on or after the user stopped one. The note lies between the buttons over the
// caption, whatever their widths are at the moment.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <string>
#include <vector>

class QWidget;

namespace zk {

class JobRunner;
class Label;

class CaptionNote : public QObject {
  Q_OBJECT
 public:
  enum class RunState { kIdle, kRunning, kStopped };

  // The note of a caption, made on first use.
  static CaptionNote* Of(Label* caption);

  // The note begins after the rightmost shown one of `left` and ends before `right`.
  void SetNeighbours(std::vector<const QWidget*> left, const QWidget* right);
  void SetProblems(const std::string& note, const std::string& details);
  // "正在执行…" once a job of `jobs` has gone on for a moment, until the last one ends.
  void Watch(JobRunner& jobs);
  // A new run: the word about a stopped one goes.
  void RunStarted();
  void RunStopped(bool replacing);
  RunState runState() const { return state_; }

  // How long a run goes on before the caption says so: shorter runs would only flicker.
  static constexpr int kRunningNoteDelayMs = 300;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit CaptionNote(Label* caption);
  void Render();
  Label* caption_;
  std::vector<QPointer<const QWidget>> left_;
  QPointer<const QWidget> right_;
  std::string problems_;
  std::string problemDetails_;
  RunState state_ = RunState::kIdle;
  bool stoppedReplacing_ = false;
  QTimer delay_;
};

}  // namespace zk
