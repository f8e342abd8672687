// The syntax help tab: the reference list alone on its page, without the option row.
#pragma once

#include "ui/Tab.h"

namespace zk {

class ListView;

class SyntaxTab : public Tab {
  Q_OBJECT
 public:
  using Tab::Tab;
  void Build(QWidget* page) override;
  void Bind() override;
  bool showsOptionRow() const override { return false; }

 private:
  ListView* syntax_ = nullptr;
};

}  // namespace zk
