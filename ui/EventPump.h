// The one event pump of the program: long runs call it at fixed points so that
// the window stays live and handlers can run nested inside the run.
#pragma once

#include <functional>

namespace zk {

// Lets the window work. Skips the actual processing when it ran less than
// about 10 ms ago unless forced; callers test their flags after every call.
void ProcessPendingEvents(bool force = false);

// Sleeps in 10 ms steps, letting the window work, until the time is up or the flag is set.
void WaitWithEvents(int milliseconds, const bool& flag);

// Runs before every processing of events, for modules that hold back work for the
// window until then (list models show the rows appended since the last time).
void AddPumpFlush(std::function<void()> flush);

}  // namespace zk
