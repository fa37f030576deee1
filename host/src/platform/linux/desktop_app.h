// Start-up of the desktop host on Linux: services, commands, windows, shortcut, event loop.
#pragma once

namespace orvelle::gtk {

// The program's whole life. Returns the process exit status; a start-up failure writes
// "error while running Orvelle desktop" and its description to standard error.
int run_desktop(int argc, char** argv);

}  // namespace orvelle::gtk
