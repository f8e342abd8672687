/*
 * Tests ShowTextEntryDialog, ShowNotice and EstimateTextHeight. The fixture installs a FakeDialogs
 * through SetDialogs, so message boxes and file pickers record what they were asked and return
 * queued answers; TearDown puts the previous implementation back. ShowTextEntryDialog blocks in a
 * modal loop, so each test must call WhenOpen before the call it targets. The zero-delay timer
 * then fires inside that loop, finds the active modal dialog, acts on it, and rejects it if it is
 * still open. Values captured inside the callback are checked only after the call returns.
 */
#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>

#include "ui/Dialogs.h"
#include "ui/TextEntryDialog.h"
#include "tests/ui/FakeDialogs.h"
#include "tests/ui/UiTestSupport.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// The bits added to every notice. ShowNotice keeps a warning icon instead of this information
// icon, but still adds system-modal.
constexpr int kNotice = kMbIconInformation | kMbSystemModal;

using test::FakeDialogs;

// Controls are found by object name, using the dialog's own names as they stand.
TextBox* Box(QWidget* d, const char* name) { return Control<TextBox>(d, name); }
QPushButton* Button(QWidget* d, const char* name) { return Control<QPushButton>(d, name); }
std::string Body(QWidget* d) { return Box(d, "编辑框正文")->text(); }

struct TextEntry : ::testing::Test {
  void SetUp() override {
    // `dialogs` keeps a raw pointer into the fake now owned by the Dialogs holder. It stays valid
    // until TearDown swaps the previous implementation back in.
    auto fake = std::make_unique<FakeDialogs>();
    dialogs = fake.get();
    previous = SetDialogs(std::move(fake));
  }
  // The fake handed back here is discarded, and so destroyed.
  void TearDown() override { SetDialogs(std::move(previous)); }

  // Runs `act` on the dialog once the next call has opened it.
  void WhenOpen(std::function<void(QDialog*)> act) {
    // A zero-delay timer runs once an event loop turns, and the first loop to do so is the modal
    // one the next call starts. Using `timers` as the context drops the timer if the fixture dies
    // first.
    QTimer::singleShot(0, &timers, [act] {
      // QPointer goes null if `act` destroys the dialog, which the visibility check below relies
      // on.
      QPointer<QDialog> d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // Records a non-fatal failure and returns, since there is nothing to close.
      if (!d) return ADD_FAILURE() << "no dialog open";
      act(d);
      // A failed check must not leave the test waiting on an open dialog.
      if (d && d->isVisible()) d->done(QDialog::Rejected);
    });
  }

  FakeDialogs* dialogs = nullptr;
  std::unique_ptr<Dialogs> previous;
  // Context object for WhenOpen's timers.
  QObject timers;  // its timers die with the test
};

// In ModifiedCheckOnOtherCloseRequests this button closes without asking, even after a change.
void Cancel(QDialog* d) { Button(d, "按钮取消")->click(); }

TEST_F(TextEntry, PromptAndTitleDefaults) {
  struct Case {
    std::optional<std::string> prompt, title;
    bool withResult;
    const char* shownPrompt;
    const char* shownTitle;
  } cases[] = {
      {std::nullopt, std::nullopt, true, "", "Zelk："},
      {std::nullopt, std::nullopt, false, "", "Zelk："},
      {"", "", true, "请输入数据：", "Zelk："},
      {"", std::nullopt, false, "以下为信息详情：", "Zelk："},
      {PT("模板："), PT("输出模板"), true, "模板：", "输出模板"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownPrompt);
    std::string prompt, title;
    WhenOpen([&](QDialog* d) {
      prompt = ToUtf8(Box(d, "编辑框提示")->text());
      title = ToUtf8(FromQString(d->windowTitle()));
      Cancel(d);
    });
    std::string result = "kept";
    // A null result pointer makes the request view-only, as `viewOnly` confirms below. An empty
    // prompt then gets a different default than it does with a result pointer.
    EXPECT_FALSE(ShowTextEntryDialog("x", c.prompt, c.title, nullptr, c.withResult ? &result : nullptr));
    EXPECT_EQ(prompt, c.shownPrompt);
    EXPECT_EQ(title, c.shownTitle);
    // A cancelled dialog leaves the caller's string untouched.
    EXPECT_EQ(result, "kept");
    EXPECT_EQ(CurrentTextEntryRequest().viewOnly, !c.withResult);
  }
}

TEST_F(TextEntry, ViewOnlyShowsTheTextAndClosesWithoutAsking) {
  // Enter takes the default button; the window's close button never asks.
  for (const bool byEnter : {true, false}) {
    SCOPED_TRACE(byEnter);
    WhenOpen([&](QDialog* d) {
      EXPECT_TRUE(Button(d, "按钮确定")->isHidden());
      EXPECT_TRUE(Control<QFrame>(d, "外形框")->isHidden());
      TextBox* body = Box(d, "编辑框正文");
      EXPECT_TRUE(body->isReadOnly());
      // The read-only body is painted in the dialog's window colour.
      EXPECT_EQ(body->palette().color(QPalette::Base), d->palette().color(QPalette::Window));
      EXPECT_TRUE(Box(d, "编辑框提示")->font().bold());
      QPushButton* close = Button(d, "按钮取消");
      EXPECT_EQ(close->text(), QU("关闭(&G)"));
      EXPECT_TRUE(close->isDefault());
      body->setText("changed");
      // Return goes to the default button, here the relabelled cancel button. Even after the body
      // was changed, the dialog closes without asking.
      if (byEnter) QTest::keyClick(body, Qt::Key_Return);
      else d->close();
      EXPECT_FALSE(d->isVisible());
    });
    // No result pointer makes this view-only, and it returns false however it closes.
    EXPECT_FALSE(ShowTextEntryDialog(PT("详情"), std::string(), std::nullopt));
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// Cancel never asks. Window close and Escape ask only when the body differs from the start text:
// typing "x" and deleting it again asks nothing, so the test is on content, not on keys pressed.
// Answering No keeps the dialog open.
TEST_F(TextEntry, ModifiedCheckOnOtherCloseRequests) {
  const auto typeX = [](QDialog* d) { QTest::keyClicks(Box(d, "编辑框正文"), "x"); };
  const auto typeAndDelete = [](QDialog* d) {
    QTest::keyClicks(Box(d, "编辑框正文"), "x");
    QTest::keyClick(Box(d, "编辑框正文"), Qt::Key_Backspace);
  };
  const auto nothing = [](QDialog*) {};
  const auto windowClose = [](QDialog* d) { d->close(); };
  const auto escape = [](QDialog* d) { QTest::keyClick(Box(d, "编辑框正文"), Qt::Key_Escape); };
  struct Case {
    const char* name;
    std::function<void(QDialog*)> edit, close;
    std::vector<int> answers;
    bool asked, closed;
  } cases[] = {
      {"cancel after a change", typeX, Cancel, {}, false, true},
      {"window close after a change, Yes", typeX, windowClose, {kIdYes}, true, true},
      {"window close after a change, No", typeX, windowClose, {kIdNo}, true, false},
      {"Escape after a change, No", typeX, escape, {kIdNo}, true, false},
      {"Escape after a change, Yes", typeX, escape, {kIdYes}, true, true},
      {"typed and deleted again", typeAndDelete, windowClose, {}, false, true},
      {"untouched", nothing, windowClose, {}, false, true},
  };
  const std::string initial = PT("第一行\r\n第二行");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs->messages.clear();
    // One queued answer is used for each question the fake is asked.
    dialogs->answers = c.answers;
    bool closed = false;
    std::string bodyAfter;
    WhenOpen([&](QDialog* d) {
      c.edit(d);
      c.close(d);
      // Read straight after the close request: a No answer leaves the dialog visible.
      closed = !d->isVisible();
      bodyAfter = Body(d);
      // Closes a dialog that stayed open. Cancel asks nothing, so exactly one question is
      // recorded.
      if (!closed) Cancel(d);
    });
    std::string result;
    EXPECT_FALSE(ShowTextEntryDialog(initial, std::nullopt, std::nullopt, nullptr, &result));
    EXPECT_EQ(closed, c.closed);
    ASSERT_EQ(dialogs->messages.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(dialogs->messages[0].text, "内容已被改动，是否要放弃？");
      EXPECT_EQ(dialogs->messages[0].title, "Zelk：");
      EXPECT_EQ(dialogs->messages[0].style, kMbYesNo | kNotice);
    }
    if (!c.closed) {
      // The cursor starts at the beginning, so the typed "x" ends up in front of the start text.
      EXPECT_EQ(bodyAfter, "x" + initial) << "the changed text stays";
    }
    EXPECT_FALSE(CurrentTextEntryResult().confirmed);
    EXPECT_EQ(result, "");
  }
}

TEST_F(TextEntry, EditingButtons) {
  struct Case {
    const char* name;
    std::string initial, bodyBefore;
    const char* button;
    std::string expected;
    const char* notice;
  } cases[] = {
      {"restore", PT("起始\n值"), "edited", "按钮恢复", PT("起始\n值"), nullptr},
      {"restore without a start value", "", "edited", "按钮恢复", "edited", "启动值为空！"},
      {"clear", "abc", "edited", "按钮清空", "", nullptr},
      {"paste replaces everything", "abc", "edited", "按钮粘贴", PT("剪贴\r\n板"), nullptr},
  };
  // Set once for all cases; only the paste case reads it.
  SetClipboardText(PT("剪贴\r\n板"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs->messages.clear();
    std::string body, undone;
    WhenOpen([&](QDialog* d) {
      Box(d, "编辑框正文")->setText(c.bodyBefore);
      Button(d, c.button)->click();
      body = Body(d);
      Box(d, "编辑框正文")->undo();
      undone = Body(d);
      Cancel(d);
    });
    std::string result;
    // Only the body captured inside the dialog matters here, so the return value is ignored.
    ShowTextEntryDialog(c.initial, std::nullopt, std::nullopt, nullptr, &result);
    EXPECT_EQ(body, c.expected);
    // Each button's change can be undone in one step, back to the text set before the click. The
    // failed restore leaves "edited" as it was.
    EXPECT_EQ(undone, c.bodyBefore) << "an edit the user can take back";
    if (c.notice) {
      ASSERT_EQ(dialogs->messages.size(), 1u);
      EXPECT_EQ(dialogs->messages[0].text, c.notice);
      EXPECT_EQ(dialogs->messages[0].title, "Zelk：");
      EXPECT_EQ(dialogs->messages[0].style, kMbOk | kNotice);
    } else {
      EXPECT_TRUE(dialogs->messages.empty());
    }
  }
}

TEST_F(TextEntry, ConfirmHandsBackTheBodyExactly) {
  QWidget owner;
  owner.setObjectName("owner");
  owner.show();
  struct Case {
    const char* name;
    std::string initial;
    std::function<void(QDialog*)> edit;
    std::string expected;
  } cases[] = {
      {"emptied", "abc", [](QDialog* d) { Button(d, "按钮清空")->click(); }, ""},
      {"untouched, bytes as given", std::string("a\nb\rc\xFF", 6), [](QDialog*) {}, std::string("a\nb\rc\xFF", 6)},
      {"typed", "ab",
       [](QDialog* d) {
         Box(d, "编辑框正文")->moveCursor(QTextCursor::End);
         // Return inserts a line break, which comes back as CR LF: "ab", Return, then "c" gives
         // "ab\r\nc".
         QTest::keyClick(Box(d, "编辑框正文"), Qt::Key_Return);
         QTest::keyClicks(Box(d, "编辑框正文"), "c");
       },
       "ab\r\nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* parent = nullptr;
    WhenOpen([&](QDialog* d) {
      // Captured to show that the `owner` passed in becomes the dialog's parent.
      parent = d->parentWidget();
      c.edit(d);
      Button(d, "按钮确定")->click();
    });
    std::string result = "old";
    EXPECT_TRUE(ShowTextEntryDialog(c.initial, std::string(), std::nullopt, &owner, &result));
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(CurrentTextEntryResult().confirmed);
    EXPECT_EQ(parent, &owner);
    // findChildren searches recursively, so an empty list means the dialog was destroyed before
    // the call returned.
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty()) << "destroyed once closed";
    EXPECT_TRUE(dialogs->messages.empty());
  }
}

TEST_F(TextEntry, OnlyOneDialogAtATime) {
  // Starts as true, so false afterwards shows the nested call ran and refused.
  bool second = true;
  WhenOpen([&](QDialog* d) {
    std::string other;
    // Called while the first dialog is open. Had it opened a second modal dialog, nothing would
    // close that one, so the test relies on an immediate refusal.
    second = ShowTextEntryDialog("second", std::nullopt, std::nullopt, nullptr, &other);
    EXPECT_EQ(CurrentTextEntryRequest().initialText, "first") << "the open dialog's request is left alone";
    Button(d, "按钮确定")->click();
  });
  std::string result;
  EXPECT_TRUE(ShowTextEntryDialog("first", std::nullopt, std::nullopt, nullptr, &result));
  EXPECT_FALSE(second);
  // The first dialog was confirmed unedited, so its start text comes back.
  EXPECT_EQ(result, "first");
}

TEST_F(TextEntry, LayoutFollowsTheClientArea) {
  struct Case {
    int margin, bodyWidth, bodyHeight;
    std::string prompt;
    // Case 1: the margin becomes 5, and the prompt fits on one 12-pixel row. So the height is 12 +
    // 2·5 + 50 + 3·5 + 24 = 111, which is 12 + 50 + 25 + 24. With a body width given, the client
    // width is that width plus both margins: 300 + 16 = 316, and 420 + 6 = 426.
    int clientWidth, clientHeight;  // 0: the sum the checks below compute
  } cases[] = {
      {0, 0, 50, PT("请输入输出模板："), 495, 12 + 50 + 25 + 24},  // margin 0 lays out with 5
      {0, 0, 0, "", 495, 393},  // the default prompt, at the design size
      {8, 300, 0, std::string(100, 'p'), 316, 393},
      {3, 420, 120, std::string(100, 'p') + "\r\n\r\n" + std::string(100, 'p'), 426, 0},
  };
  for (const Case& c : cases) {
    // Labels the case by margin and body width, e.g. 8300 for margin 8, width 300.
    SCOPED_TRACE(c.margin * 1000 + c.bodyWidth);
    // Any margin below 1 lays out with 5.
    const int m = c.margin >= 1 ? c.margin : 5;
    std::vector<std::pair<int, int>> sizes;
    WhenOpen([&](QDialog* d) {
      auto check = [&] {
        const int wc = d->width(), hc = d->height();
        const QRect prompt = Box(d, "编辑框提示")->geometry();
        const QRect body = Box(d, "编辑框正文")->geometry();
        const QRect row = Control<QFrame>(d, "外形框")->geometry();
        const QRect ok = Button(d, "按钮确定")->geometry();
        const QRect cancel = Button(d, "按钮取消")->geometry();
        const std::string promptText = Box(d, "编辑框提示")->text();
        EXPECT_EQ(prompt, QRect(m, m, wc - 2 * m, EstimateTextHeight(promptText, wc - 2 * m)));
        EXPECT_EQ(body, QRect(m, prompt.bottom() + 1 + m, prompt.width(), hc - (prompt.bottom() + 1 + m) - 34));
        EXPECT_EQ(row.topLeft(), QPoint(m, body.bottom() + 1));
        EXPECT_EQ(cancel.right() + 1, wc - m);
        EXPECT_EQ(ok.right() + 1, cancel.left()) << "the two buttons touch";
        // Buttons 24 pixels high are centred in the 34-pixel button row, 5 pixels below its top.
        EXPECT_EQ(ok.top(), row.top() + 34 / 2 - 24 / 2);
        EXPECT_EQ(cancel.top(), ok.top());
        sizes.emplace_back(wc, hc);
      };
      check();
      if (c.bodyHeight) {
        EXPECT_EQ(d->height(), Box(d, "编辑框提示")->height() + 2 * m + c.bodyHeight + 3 * m + 24);
      }
      const QRect screen = QGuiApplication::primaryScreen()->geometry();
      const QRect outer = d->frameGeometry();
      // The outer frame is centred horizontally on the primary screen and vertically on its height
      // less 30 pixels, with the halves truncated to int.
      EXPECT_EQ(outer.topLeft(), screen.topLeft() + QPoint(int(screen.width() / 2.0 - outer.width() / 2.0),
                                                           int((screen.height() - 30) / 2.0 - outer.height() / 2.0)));
      d->resize(640, 300);  // the user drags the frame
      // Lets the resize be handled before the same geometry rules are checked again at 640×300.
      QCoreApplication::processEvents();
      check();
      Cancel(d);
    });
    std::string result;
    ShowTextEntryDialog("", c.prompt, std::nullopt, nullptr, &result, 0, false, c.bodyWidth, c.bodyHeight, false,
                        c.margin);
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].first, c.clientWidth);
    if (c.clientHeight) {
      EXPECT_EQ(sizes[0].second, c.clientHeight);
    }
    EXPECT_EQ(sizes[1], std::make_pair(640, 300));
  }
}

TEST_F(TextEntry, RequestOptionsReachTheControls) {
  struct Case {
    int importButtons;
    bool contents, names;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.importButtons);
    WhenOpen([&](QDialog* d) {
      // The value works as a mask: 1 shows the contents button, 2 shows the file-name button, 3
      // shows both, and 4 shows neither.
      EXPECT_EQ(Button(d, "按钮文件")->isVisible(), c.contents);
      EXPECT_EQ(Button(d, "按钮文件名")->isVisible(), c.names);
      EXPECT_EQ(Button(d, "按钮文件")->text(), QU("内容"));
      EXPECT_EQ(Button(d, "按钮文件名")->text(), QU("文件名"));
      Cancel(d);
    });
    std::string result;
    ShowTextEntryDialog("", std::nullopt, std::nullopt, nullptr, &result, 0, false, 0, 0, false, 0, c.importButtons);
  }
  // Read-only entry still confirms; scroll bars and the maximised state apply.
  WhenOpen([&](QDialog* d) {
    TextBox* body = Box(d, "编辑框正文");
    EXPECT_TRUE(body->isReadOnly());
    EXPECT_TRUE(Button(d, "按钮确定")->isVisible());
    EXPECT_EQ(body->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(body->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(d->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(d->focusWidget(), body);
    Button(d, "按钮确定")->click();
  });
  std::string result;
  // A read-only body can still be confirmed; the start text "ro" comes back as the result.
  EXPECT_TRUE(ShowTextEntryDialog("ro", std::nullopt, std::nullopt, nullptr, &result, 1, true, 0, 0, true));
  EXPECT_EQ(result, "ro");
}

// The cases fit 12 pixels per row, 66 bytes per row at 400 pixels and 5 at 30. Only CR LF breaks a
// line. Example: 100 bytes need 2 rows, 24 pixels; two such lines around an empty one need 2 + 1 +
// 2 = 5 rows, 60 pixels. With a width of 5, 0 or a negative width, each byte takes a row of its
// own.
TEST(EstimateTextHeight, CountsWrappedRowsOfBytes) {
  const std::string line(100, 'a');
  struct Case {
    const char* name;
    std::string text;
    int width, height;
  } cases[] = {
      {"100 bytes, 66 a row", line, 400, 24},
      {"two such lines around an empty one", line + "\r\n\r\n" + line, 400, 60},
      {"a final line break adds no row", "abc\r\n", 400, 12},
      {"a lone line break is one empty row", "\r\n", 400, 12},
      {"lone CR and LF do not break", "a\nb\rc", 400, 12},
      {"exactly full", std::string(66, 'a'), 400, 12},
      {"one byte over", std::string(67, 'a'), 400, 24},
      {"nothing", "", 400, 0},
      {"narrower than a cell", "abc", 5, 36},
      {"no width", "abc\r\n\r\nd", 0, 60},
      {"negative width", "ab", -40, 24},
      // 20971521 bytes over 5 a row: single precision makes the quotient whole.
      {"single precision", std::string(5 * (1 << 22) + 1, 'a'), 30, 12 * (1 << 22)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EstimateTextHeight(c.text, c.width), c.height);
  }
  // 34 Chinese characters are 68 bytes: two rows of 66.
  std::string chinese;
  // Each 中 takes 2 bytes in the program's encoding, hence 68 bytes.
  for (int i = 0; i < 34; ++i) chinese += PT("中");
  EXPECT_EQ(EstimateTextHeight(chinese, 400), 24);
}

TEST_F(TextEntry, ImportsFilesIntoTheBody) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(root / fs::path(name), std::ios::binary) << bytes;
    return root / fs::path(name);
  };
  const fs::path lines = write("a.txt", PT("第一行\r\n第二行"));
  // The length is passed explicitly so the embedded zero byte and "tail" stay in the string.
  // Import keeps only the 4 bytes before the zero.
  const fs::path cut = write("b.bin", std::string("A\xC3\xA9\xFF\0tail", 9));
  const fs::path missing = root / "missing.txt";
  const fs::path chinese = write("中文.txt", "z");
  const std::string filter = "文本文本|*.txt;*.text;*.ini;*.htn;*.html|全部文件|*.*";
  struct Case {
    const char* name;
    int importButtons;
    const char* button;
    std::vector<fs::path> files;
    std::string expected;
    const char* title;
  } cases[] = {
      {"contents, undecoded, up to a zero byte; unreadable gives an empty line", 1, "按钮文件",
       {lines, missing, cut}, "old" + PT("第一行\r\n第二行") + "\r\n\r\n" + std::string("A\xC3\xA9\xFF", 4) + "\r\n",
       "选择多个文件，将导入其文件内容"},
      {"paths, each on its own line", 3, "按钮文件名", {lines, missing, chinese},
       "old" + lines.string() + "\r\n" + missing.string() + "\r\n" + root.string() + "/" + PT("中文.txt") + "\r\n",
       "选择多个文件，将导入其文件路径"},
      {"cancelled", 2, "按钮文件名", {}, "old", "选择多个文件，将导入其文件路径"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake file picker returns this list; an empty list stands for a cancelled picker and
    // leaves the body as "old".
    dialogs->files = c.files;
    std::string body;
    WhenOpen([&](QDialog* d) {
      Button(d, c.button)->click();
      body = Body(d);
      Cancel(d);
    });
    std::string result;
    ShowTextEntryDialog("old", std::nullopt, std::nullopt, nullptr, &result, 0, false, 0, 0, false, 0,
                        c.importButtons);
    EXPECT_EQ(body, c.expected);
    // The fake records the picker's title and filter so the text each button passes can be
    // checked.
    EXPECT_EQ(dialogs->openTitle, c.title);
    EXPECT_EQ(dialogs->openFilter, filter);
  }
}

TEST_F(TextEntry, NoticeAddsInformationIconAndSystemModal) {
  struct Case {
    int flags;
    std::string title;
    int style;
    const char* shownTitle;
  } cases[] = {
      {kMbOk, "", kMbOk | kNotice, "Zelk："},
      {kMbYesNo, PT("标题"), kMbYesNo | kNotice, "标题"},
      {kMbOk | kMbIconInformation, "", kMbOk | kNotice, "Zelk："},
      {kMbOkCancel | kMbIconWarning, "", kMbOkCancel | kMbIconWarning | kMbSystemModal, "Zelk："},
  };
  for (const Case& c : cases) {
    dialogs->messages.clear();
    // ShowNotice returns whatever the fake answers.
    dialogs->answers = {kIdCancel};
    EXPECT_EQ(ShowNotice(PT("消息"), c.flags, c.title), kIdCancel);
    ASSERT_EQ(dialogs->messages.size(), 1u);
    EXPECT_EQ(dialogs->messages[0].text, "消息");
    EXPECT_EQ(dialogs->messages[0].style, c.style);
    EXPECT_EQ(dialogs->messages[0].title, c.shownTitle);
  }
}

// Sizes and margins far beyond any screen must not overflow the layout sums.
TEST_F(TextEntry, ExtremeSizesDoNotOverflow) {
  const int big = std::numeric_limits<int>::max();
  // INT_MAX and its negation as margins, together with INT_MAX body sizes. The call only has to
  // open, accept a resize and be cancelled.
  for (const int margin : {big, -big}) {
    WhenOpen([&](QDialog* d) {
      d->resize(200, 100);
      Cancel(d);
    });
    std::string result;
    EXPECT_FALSE(ShowTextEntryDialog("x", std::string(), std::nullopt, nullptr, &result, 0, false, big, big, false,
                                     margin));
  }
}

}  // namespace
}  // namespace zk
