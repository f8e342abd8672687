#include "ui/BatchLabels.h"

#include <condition_variable>
#include <mutex>

#include "batch/BatchRun.h"
#include "batch/FolderListing.h"
#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/JobRunner.h"
#include "ui/MainWindow.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// The window allows a batch search more time than an interactive one, and says so when it runs out.
constexpr std::chrono::milliseconds kBatchSearchBudget{30000};

constexpr char kFileTypes[] = "文本文件|*.txt;*.ini|静态网页文件|*.htm;*.html|动态网页文件|*.asp;*.php;*.jsp|全部文件|*.*";

// What the run works on: chosen files, or a folder to list.
struct Inputs {
  std::vector<std::filesystem::path> files;
  std::filesystem::path folder;
  bool byComponent = false;
  bool empty() const { return files.empty() && folder.empty(); }
};

Inputs ChooseInputs(QWidget* window, bool extraction, Label* clicked, bool rightButton, int keyState) {
  Label* extractionLabel = Control<Label>(window, ctl::标签批量提取);
  Inputs inputs;
  if (rightButton) {
    inputs.files = GetDialogs().OpenFiles(PT(extraction ? "正则批量提取的文件：" : "正则批量替换的文件："), PT(kFileTypes),
                                          PathFromProgramText(Tag(extractionLabel)), window);
    // Both batches open their file dialog in the folder last chosen through either.
    if (!inputs.files.empty()) SetTag(extractionLabel, PathToProgramText(inputs.files.front().parent_path()));
    return inputs;
  }
  inputs.folder = GetDialogs().ChooseFolder(PT(extraction ? "正则批量提取的文件夹：" : "正则批量替换的文件夹："),
                                            PathFromProgramText(Tag(clicked)));
  if (!inputs.folder.empty()) SetTag(clicked, PathToProgramText(inputs.folder));
  inputs.byComponent = keyState == kCtrl;
  return inputs;
}

// A worker's wait until the window shows what it was sent, so that a stop asked for
// while a file's name is in the title ends the run after that very file.
struct Shown {
  std::mutex mutex;
  std::condition_variable cv;
  bool shown = false;
};

void Finish(QWidget* window, bool extraction, const BatchOutcome& outcome) {
  window->setWindowTitle(ToQString(MainWindowTitle()));
  if (HasBadExpression(outcome)) {
    // Nothing was started: the notice names what to mend instead of asking to open a folder.
    std::string notice = PT(extraction ? "批量提取没有开始，表达式有错误：" : "批量替换没有开始，表达式有错误：");
    for (const BatchFailure& f : outcome.failures) notice += "\r\n" + FailureText(f);
    GetDialogs().MessageBox(notice, PT("信息："), kMbOk | kMbTaskModal, nullptr);
  } else if (!outcome.outputFolder.empty() &&
             GetDialogs().MessageBox(CompletionText(extraction, outcome), PT("信息："), kMbYesNo | kMbTaskModal,
                                     nullptr) == kIdYes) {
    GetDialogs().OpenFolderInFileManager(outcome.outputFolder);
  }
}

}  // namespace

const char* IdleBatchCaption(bool extraction) { return extraction ? "批量提取.." : "批量替换.."; }

void BatchLabelPressed(QWidget* window, JobRunner& jobs, bool extraction, bool rightButton, int keyState) {
  RunState& run = Runs();
  Label* label = Control<Label>(window, extraction ? ctl::标签批量提取 : ctl::标签批量替换);
  Label* other = Control<Label>(window, extraction ? ctl::标签批量替换 : ctl::标签批量提取);
  // A run is under way while a label says so. Its thread ends a moment after its last
  // delivery put the captions back: a press then starts the next run.
  const bool labelIdle = label->caption() == PT(IdleBatchCaption(extraction));
  if (!labelIdle || other->caption() != PT(IdleBatchCaption(!extraction))) {
    Label* running = labelIdle ? other : label;
    running->setCaption(PT("停止中.."));
    run.batchStopRequested = true;
    jobs.RequestStop();
    return;
  }
  label->setCaption(PT("立即停止.."));
  run.batchStopRequested = false;
  const Inputs inputs = ChooseInputs(window, extraction, label, rightButton, keyState);
  if (inputs.empty()) {
    label->setCaption(PT(IdleBatchCaption(extraction)));
    return;
  }
  const WindowState state = ReadWindowState(window);
  BatchExtractionInput extractionInput;
  BatchReplacementInput replacementInput;
  if (extraction) {
    extractionInput.outputTemplate = state.outputTemplate;
    extractionInput.encoding = state.encoding;
    extractionInput.expressions = Control<TextBox>(window, ctl::编辑框提取表达式)->text();
    extractionInput.options = state.options;
    extractionInput.budget = kBatchSearchBudget;
  } else {
    replacementInput.encoding = state.encoding;
    replacementInput.expressions = Control<TextBox>(window, ctl::编辑框匹配表达式)->text();
    replacementInput.replacements = Control<TextBox>(window, ctl::编辑框替换表达式)->text();
    replacementInput.options = state.options;
    replacementInput.budget = kBatchSearchBudget;
  }
  jobs.Start(kBatchSearchBudget, [=, filter = state.filter](RunControl& control,
                                                           const JobRunner::Deliver& deliver) mutable {
    std::vector<std::filesystem::path> files = inputs.files;
    if (!inputs.folder.empty()) {
      const auto none = [] {};
      files = inputs.byComponent ? ListFolderFilesByComponent(inputs.folder, filter, none)
                                 : ListFolderFiles(inputs.folder, filter, none);
    }
    BatchHooks hooks;
    // A press on the label ends the search under way at once; that file gets no output.
    hooks.stopNow = &control.stop;
    auto shown = std::make_shared<Shown>();
    hooks.progress = [&](int index, int count, const std::filesystem::path& file) {
      const std::string title = PT("总 ") + std::to_string(count) + PT(" 个文件，正处理第 ") + std::to_string(index) +
                                PT(" 个文件：") + FileNameOfPath(PathToProgramText(file));
      std::unique_lock<std::mutex> lock(shown->mutex);
      shown->shown = false;
      lock.unlock();
      deliver([window, shown, title] {
        window->setWindowTitle(ToQString(title));
        std::lock_guard<std::mutex> done(shown->mutex);
        shown->shown = true;
        shown->cv.notify_one();
      });
      lock.lock();
      while (!shown->shown && !control.stopped()) shown->cv.wait_for(lock, std::chrono::milliseconds(10));
    };
    BatchOutcome outcome;
    if (extraction) {
      extractionInput.files = std::move(files);
      outcome = RunBatchExtraction(extractionInput, hooks);
    } else {
      replacementInput.files = std::move(files);
      outcome = RunBatchReplacement(replacementInput, hooks);
    }
    deliver([window, label, extraction, outcome = std::move(outcome)] {
      Finish(window, extraction, outcome);
      label->setCaption(PT(IdleBatchCaption(extraction)));
    });
  });
}

}  // namespace zk
