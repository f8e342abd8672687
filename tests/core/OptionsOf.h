// Match options from the four check boxes, for tables of cases.
#pragma once

#include "core/MatchOptions.h"

namespace zk::test {

inline MatchOptions OptionsOf(bool ignoreCase = true, bool multiLine = true, bool singleLine = false,
                              bool extended = false) {
  MatchOptions o;
  o.ignoreCase = ignoreCase;
  o.multiLine = multiLine;
  o.singleLine = singleLine;
  o.extended = extended;
  return o;
}

}  // namespace zk::test
