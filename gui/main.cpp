#include <wx/app.h>
class PlaceholderApp : public wxApp { public: bool OnInit() override { return false; } };
wxIMPLEMENT_APP(PlaceholderApp);
