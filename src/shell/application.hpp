// What both of the program's processes set on their application once it
// exists: its names and version, its icon and desktop entry, that closing
// the last window leaves it running, an orderly end on termination signals,
// and the framework's informational messages off unless the user's
// QT_LOGGING_RULES turns them on. Call once, on the user-interface thread.
#pragma once

class QGuiApplication;

namespace tidemark::shell {

void set_up_application(QGuiApplication& app);

}  // namespace tidemark::shell
