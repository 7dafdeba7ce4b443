// Entry point of the desktop program.
#include "MainApp.h"

wxIMPLEMENT_APP(MainApp);
