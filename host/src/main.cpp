// The program's entry point only starts the host.
#include "platform/linux/desktop_app.h"

int main(int argc, char** argv) { return orvelle::gtk::run_desktop(argc, argv); }
