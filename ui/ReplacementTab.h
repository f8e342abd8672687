// The replacement tab: the sample, the expressions and their replacements, the result
// with its steps, and the batch replacement label.
#pragma once

#include "ui/Tab.h"

namespace zk {

class JobRunner;

class ReplacementTab : public Tab {
  Q_OBJECT
 public:
  ReplacementTab(QWidget* window, JobRunner& batchJobs);
  ~ReplacementTab() override;

  void Build(QWidget* page) override;
  void Bind() override;
  void RunOnOptionClick() override { Run(); }
  void RunNow() override { Run(); }
  void StopRun() override;
  void Layout(QSize page) override;

  void Run();

 private:
  JobRunner& batchJobs_;
  JobRunner* jobs_;
  TextBox* sample_ = nullptr;
  TextBox* expressions_ = nullptr;
  TextBox* replacements_ = nullptr;
  TextBox* result_ = nullptr;
  Label* resultCaption_ = nullptr;
  Label* run_ = nullptr;
  Label* copyResult_ = nullptr;
  Label* batch_ = nullptr;
};

}  // namespace zk
