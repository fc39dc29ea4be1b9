#pragma once

namespace kadrix {

// Enter on a focused push button presses it, in every window of the program, and a focused
// push button of a dialog is drawn as the one Enter presses. A screen that gives Enter a
// meaning of its own (the client workspace moves on as Tab does) filters the key before this
// rule sees it. Installed once for the application; later calls do nothing.
void installEnterPressesButtons();

} // namespace kadrix
