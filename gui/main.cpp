// Entry point of the desktop program.
#include "MainApp.h"

using namespace salvora;

wxIMPLEMENT_APP(MainApp);
