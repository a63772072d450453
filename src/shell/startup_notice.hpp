// The desktop's startup notification: a launcher that starts Tidemark from
// its desktop entry (StartupNotify=true) shows a busy pointer until the
// program says its window is up. It hands the program an id in
// DESKTOP_STARTUP_ID, which Qt takes out of the environment as the
// application starts and answers when a window of that process is shown.
// Tidemark's window is shown by its other process, so the background keeps
// the id for the window's first start.
//
// Call keep_startup_id on the main thread before the application is built;
// take_startup_id from the main thread.
#pragma once

#include <QByteArray>

namespace tidemark::shell {

void keep_startup_id();

// The kept id, once; empty afterwards or when there was none.
QByteArray take_startup_id();

}  // namespace tidemark::shell
