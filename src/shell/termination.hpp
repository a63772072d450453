// Ends the event loop in an orderly way on SIGTERM, SIGINT and SIGHUP, so
// that what runs at the application's aboutToQuit (storing the open stretch
// of activity) runs for these ends too. Call once, on the user-interface
// thread, after the application exists.
#pragma once

class QCoreApplication;

namespace tidemark::shell {

void quit_on_termination_signals(QCoreApplication& app);

}  // namespace tidemark::shell
