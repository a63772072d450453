// Bringing the program's window back in front of the user.
//
// A window manager may leave a window unmapped while Qt holds it as shown
// (say, when the window was made anew while another program had the focus),
// and a request for the focus may be let go. `bring_to_front` asks to show,
// un-minimise, raise and focus the window, and then looks again a few times
// over the next seconds: a window still not on the screen is mapped anew, one
// on the screen but without the focus is asked again. It stops as soon as
// the window has had the focus, so a user who then turns to another program
// keeps it, or once something else hid it. User-interface thread only.
#pragma once

class QWidget;

namespace tidemark::shell {

void bring_to_front(QWidget& window);

}  // namespace tidemark::shell
