// The names of the main window's controls, in one table: building, binding, layout,
// settings and tests all spell a name through here, so a typo fails to compile.
// The names are the keys of the settings file and must not change.
#pragma once

namespace zk {

#define ZK_MAIN_WINDOW_CONTROLS(X)                                                                     \
  X(主窗口)                                                                                            \
  /* header */                                                                                         \
  X(图片框底座) X(标签12) X(时钟官网) X(标签28) X(组合框文件编码) X(标签30) X(编辑框过滤)              \
  X(超级链接框2) X(超级链接框3) X(图片Zelk软件) X(文字软件主页) X(图片软件主页)                        \
  /* option row */                                                                                     \
  X(框4) X(组合框经典正则) X(选择框忽略大小写) X(选择框多行模式) X(选择框单行模式) X(选择框扩展模式)   \
  X(选择框替换全部) X(选择框矫正换行) X(选择框自动执行)                                                \
  X(选择夹)                                                                                            \
  /* extraction tab */                                                                                 \
  X(框1) X(标签2) X(标签23) X(标签10) X(标签11) X(编辑框提取文本) X(分隔条_提取1) X(标签1) X(标签22)   \
  X(标签8) X(标签9) X(编辑框提取表达式) X(分隔条_提取2) X(标签3) X(标签提取) X(标签13) X(标签19)       \
  X(标签批量提取) X(提取结果)                                                                          \
  /* replacement tab */                                                                                \
  X(框2) X(标签5) X(标签27) X(标签20) X(标签21) X(编辑框替换文本) X(分隔条_替换1) X(标签6) X(标签25)   \
  X(标签14) X(标签15) X(编辑框匹配表达式) X(分隔条_替换2) X(标签4) X(标签24) X(标签16) X(标签17)       \
  X(编辑框替换表达式) X(分隔条_替换3) X(标签7) X(标签替换) X(标签18) X(标签批量替换) X(编辑框替换结果) \
  /* syntax tab */                                                                                     \
  X(框3) X(语法)                                                                                       \
  /* explanation panel, shared by both tabs */                                                         \
  X(标签解释提取) X(标签解释替换) X(框解释) X(标签解释标题) X(解释树) X(分隔条_解释)

namespace ctl {
#define ZK_DECLARE_CONTROL_NAME(name) inline constexpr char name[] = #name;
ZK_MAIN_WINDOW_CONTROLS(ZK_DECLARE_CONTROL_NAME)
#undef ZK_DECLARE_CONTROL_NAME
}  // namespace ctl

// Every name above, in table order.
inline constexpr const char* kMainWindowControls[] = {
#define ZK_LIST_CONTROL_NAME(name) ctl::name,
    ZK_MAIN_WINDOW_CONTROLS(ZK_LIST_CONTROL_NAME)
#undef ZK_LIST_CONTROL_NAME
};

// Design-time tag words that the settings code reads.
inline constexpr char kTagBytes[] = "字节集方式";     // stored as a side file of bytes
inline constexpr char kTagNeverSave[] = "禁止保存";  // neither saved nor restored

}  // namespace zk
