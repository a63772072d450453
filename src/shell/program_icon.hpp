// The program's own icon, built into both of its programs: the drawing the
// desktop entry names, at the sizes the icon theme holds it in, so that the
// window manager, task switchers and screenshots show it.
#pragma once

#include <QIcon>

namespace tidemark::shell {

// The icon at 16, 24, 32, 48, 64, 128 and 256 pixels.
QIcon program_icon();

// Makes it the application's icon, which every window takes, and names the
// desktop entry (by the application id) that describes the program.
void use_program_icon();

}  // namespace tidemark::shell
