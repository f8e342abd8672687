#include "ui/BatchLabels.h"

#include <QComboBox>
#include <QPointer>

#include "batch/BatchRun.h"
#include "batch/FolderListing.h"
#include "core/FileAccess.h"
#include "core/ProgramText.h"
#include "ui/ControlNames.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/EventPump.h"
#include "ui/MainWindow.h"
#include "ui/RunReport.h"
#include "ui/RunState.h"
#include "ui/Toolkit.h"

namespace zk {

namespace {

// The window allows a batch search more time than an interactive one, and says so when it runs out.
constexpr std::chrono::milliseconds kBatchSearchBudget{30000};

constexpr char kFileTypes[] = "文本文件|*.txt;*.ini|静态网页文件|*.htm;*.html|动态网页文件|*.asp;*.php;*.jsp|全部文件|*.*";

std::vector<std::filesystem::path> ChooseInputs(QWidget* window, bool extraction, Label* clicked, bool rightButton,
                                                int keyState) {
  Label* extractionLabel = Control<Label>(window, ctl::标签批量提取);
  if (rightButton) {
    const std::vector<std::filesystem::path> files =
        GetDialogs().OpenFiles(PT(extraction ? "正则批量提取的文件：" : "正则批量替换的文件："), PT(kFileTypes),
                               PathFromProgramText(Tag(extractionLabel)), window);
    // Both batches open their file dialog in the folder last chosen through either.
    if (!files.empty()) SetTag(extractionLabel, PathToProgramText(files.front().parent_path()));
    return files;
  }
  const std::filesystem::path folder = GetDialogs().ChooseFolder(
      PT(extraction ? "正则批量提取的文件夹：" : "正则批量替换的文件夹："), PathFromProgramText(Tag(clicked)));
  if (folder.empty()) return {};
  SetTag(clicked, PathToProgramText(folder));
  const std::string filter = Control<LineBox>(window, ctl::编辑框过滤)->text();
  const auto pump = [] { ProcessPendingEvents(); };
  return keyState == kCtrl ? ListFolderFilesByComponent(folder, filter, pump) : ListFolderFiles(folder, filter, pump);
}

}  // namespace

const char* IdleBatchCaption(bool extraction) { return extraction ? "批量提取.." : "批量替换.."; }

void BatchLabelPressed(QWidget* window, bool extraction, bool rightButton, int keyState) {
  RunState& run = Runs();
  Label* label = Control<Label>(window, extraction ? ctl::标签批量提取 : ctl::标签批量替换);
  if (label->caption() != PT(IdleBatchCaption(extraction))) {
    label->setCaption(PT("停止中.."));
    run.batchStopRequested = true;
    return;
  }
  label->setCaption(PT("立即停止.."));
  run.batchStopRequested = false;
  const QPointer<QWidget> alive(window);
  const QPointer<Label> labelAlive(label);

  std::vector<std::filesystem::path> files = ChooseInputs(window, extraction, label, rightButton, keyState);
  if (!alive) return;
  BatchHooks hooks;
  hooks.pump = [] { ProcessPendingEvents(); };
  hooks.stop = &run.batchStopRequested;
  hooks.progress = [window, alive](int index, int count, const std::filesystem::path& file) {
    if (!alive) return;
    window->setWindowTitle(ToQString(PT("总 ") + std::to_string(count) + PT(" 个文件，正处理第 ") +
                                     std::to_string(index) + PT(" 个文件：") +
                                     FileNameOfPath(PathToProgramText(file))));
  };
  const MatchOptions options = ReadMatchOptions(window);
  const int encoding = Control<QComboBox>(window, ctl::组合框文件编码)->currentIndex();
  BatchOutcome outcome;
  if (extraction) {
    BatchExtractionInput input;
    input.files = std::move(files);
    input.outputTemplate = Tag(Control<QWidget>(window, ctl::标签19));
    input.encoding = encoding;
    input.expressions = Control<TextBox>(window, ctl::编辑框提取表达式)->text();
    input.options = options;
    input.budget = kBatchSearchBudget;
    outcome = RunBatchExtraction(input, hooks);
  } else {
    BatchReplacementInput input;
    input.files = std::move(files);
    input.encoding = encoding;
    input.expressions = Control<TextBox>(window, ctl::编辑框匹配表达式)->text();
    input.replacements = Control<TextBox>(window, ctl::编辑框替换表达式)->text();
    input.options = options;
    input.budget = kBatchSearchBudget;
    outcome = RunBatchReplacement(input, hooks);
  }
  if (alive) window->setWindowTitle(ToQString(MainWindowTitle()));
  if (HasBadExpression(outcome)) {
    // Nothing was started: the notice names what to mend instead of asking to open a folder.
    std::string notice = PT(extraction ? "批量提取没有开始，表达式有错误：" : "批量替换没有开始，表达式有错误：");
    for (const BatchFailure& f : outcome.failures) notice += "\r\n" + FailureText(f);
    GetDialogs().MessageBox(notice, PT("信息："), kMbOk | kMbTaskModal, nullptr);
  } else if (!outcome.outputFolder.empty() &&
      GetDialogs().MessageBox(CompletionText(extraction, outcome), PT("信息："), kMbYesNo | kMbTaskModal, nullptr) ==
          kIdYes)
    GetDialogs().OpenFolderInFileManager(outcome.outputFolder);
  if (labelAlive) labelAlive->setCaption(PT(IdleBatchCaption(extraction)));
}

}  // namespace zk
