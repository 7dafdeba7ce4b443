// The window half of the main window: construction and layout, the binding
// of the settings to the controls, the enabling rules, the file dialogs,
// Help, About and closing. The run half lives in MainFrameRun.cpp.

#include "MainFrame.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notifmsg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valnum.h>
#include <wx/valtext.h>

#include "AboutDialog.h"
#include "FileDialogs.h"
#include "FilePaths.h"
#include "Identifiers.h"
#include "MainApp.h"
#include "OutputPlan.h"
#include "PathDropTarget.h"
#include "Platform.h"
#include "ResultsFrame.h"
#include "RunEndText.h"
#include "SizeText.h"

namespace salvora {

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_BUTTON(ID_BROWSE_INPUT, MainFrame::OnBrowseInput)
    EVT_BUTTON(ID_BROWSE_OUTPUT, MainFrame::OnBrowseOutput)
    EVT_BUTTON(wxID_OK, MainFrame::OnExtract)
    EVT_BUTTON(wxID_CANCEL, MainFrame::OnQuit)
    EVT_BUTTON(wxID_HELP, MainFrame::OnHelp)
    EVT_MENU(wxID_EXIT, MainFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, MainFrame::OnAbout)
    EVT_MENU(ID_ABOUT_MENU, MainFrame::OnAbout)
    EVT_MENU(wxID_HELP_CONTENTS, MainFrame::OnHelp)
    EVT_TEXT_ENTER(wxID_ANY, MainFrame::OnTextEnter)
    EVT_CHECKBOX(ID_SEGMENTED, MainFrame::OnSegmentedData)
    EVT_CHECKBOX(ID_SQLITE, MainFrame::OnSqliteDatabase)
    EVT_UPDATE_UI_RANGE(ID_SEGMENT_SIZE, ID_REVERSE, MainFrame::OnUpdateSegmentControls)
    EVT_UPDATE_UI(wxID_OK, MainFrame::OnUpdateExtract)
    EVT_COMMAND_RANGE(ID_HEADER_ANY, ID_HEADER_EXIF, wxEVT_RADIOBUTTON, MainFrame::OnHeaderType)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_SHOW(MainFrame::OnShow)
    EVT_IDLE(MainFrame::OnIdle)
    EVT_TIMER(ID_PROGRESS_TIMER, MainFrame::OnProgressTimer)
    EVT_THREAD(ID_WORKER, MainFrame::OnWorkerEvent)
    EVT_MENU(ID_MESSAGE, MainFrame::OnMessage)
    EVT_CHAR_HOOK(MainFrame::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

const long frameStyle = wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCAPTION | wxCLIP_CHILDREN;
const wxString allFilesFilter = "All Files (*.*)|*.*||";
const wxString jpegFilter = "JPEG Files (*.jpg)|*.jpg||";

// The folder a file dialog opens in: the folder of the current path, else
// the folder used last, else the working folder; then the nearest of its
// ancestors that still exists.
wxString StartFolder(const wxString& currentPath, const wxString& lastPath)
{
    wxString folder = currentPath.empty() ? lastPath : FolderOf(currentPath);
    if (folder.empty())
        folder = wxGetCwd();
    return NearestExistingFolder(folder);
}

wxIntegerValidator<uint32_t> SizeValidator(uint32_t* field)
{
    return wxIntegerValidator<uint32_t>(field, 0u, 4294967295u);
}

}  // namespace

MainFrame::MainFrame()
{
    lastPath = wxGetCwd();
    settings.threads = std::max(1, wxThread::GetCPUCount());
    progressTimer.SetOwner(this, ID_PROGRESS_TIMER);

    const wxString productName = wxGetApp().productName;
    const bool created =
        Create(nullptr, wxID_ANY, productName, wxDefaultPosition, wxDefaultSize, frameStyle, "frame");
    if (!created)
        return;
    // GTK puts the About entry in a menu bar, which takes room from the
    // window: it must exist before the layout fits the window to its content.
    auto* bar = new wxMenuBar();
    auto* fileMenu = new wxMenu();
    fileMenu->Append(wxID_EXIT);
    AddResultsMenuItems(fileMenu);
    bar->Append(fileMenu, "&File");
    auto* helpMenu = new wxMenu();
    helpMenu->Append(wxID_HELP_CONTENTS, "&Contents\tF1");
    bar->Append(helpMenu, "&Help");
    SetMenuBar(bar);
    AddAboutEntry(this, ID_ABOUT_MENU, "&About " + productName + "...");
    BuildLayout();
    // A file dropped anywhere on the window is the input; on the output box, the output.
    panel->SetDropTarget(new PathDropTarget([this](const wxString& path) { TakeDroppedPath(path, false); }));
    inputPathBox->SetDropTarget(new PathDropTarget([this](const wxString& path) { TakeDroppedPath(path, false); }));
    outputPathBox->SetDropTarget(new PathDropTarget([this](const wxString& path) { TakeDroppedPath(path, true); }));
    for (wxTextCtrl* box : {inputPathBox, outputPathBox})
        box->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            UpdateOutputNames();
            event.Skip();
        });
    SetIcons(LoadProgramIcons());
    notification = new wxNotificationMessage(productName, "message", this, wxICON_INFORMATION);
}

MainFrame::~MainFrame()
{
    // The notice carries its own timeout. GTK cannot close a notice that was
    // never shown (it asserts), and a shown one goes with the object anyway.
    delete notification;
    notification = nullptr;
    // Destroyed during a run (session end): the completion event that would
    // end the run's busy cursor never comes, so end it here.
    if (progressDialog && wxIsBusy())
        wxEndBusyCursor();
}

void MainFrame::BuildLayout()
{
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    // A panel that scrolls when the screen is lower than the window (FitToHeight).
    panel = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* inputGroup = BuildInputGroup();
    column->Add(inputGroup, 0, wxEXPAND | wxALL, 10);
    wxStaticBoxSizer* outputGroup = BuildOutputGroup();
    column->Add(outputGroup, 0, wxEXPAND | wxALL, 10);

    // Header Skipping over Header Type, beside Segment Reconstruction.
    auto* optionsRow = new wxBoxSizer(wxHORIZONTAL);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* skipGroup = BuildHeaderSkippingGroup();
    leftColumn->Add(skipGroup, 0, wxEXPAND | wxALL, 10);
    wxStaticBoxSizer* typeGroup = BuildHeaderTypeGroup();
    leftColumn->Add(typeGroup, 0, wxEXPAND | wxALL, 10);
    optionsRow->Add(leftColumn, 1, wxEXPAND, 5);
    wxStaticBoxSizer* segmentGroup = BuildSegmentGroup();
    optionsRow->Add(segmentGroup, 0, wxEXPAND | wxALL, 10);
    column->Add(optionsRow, 1, wxEXPAND, 0);

    wxStaticBoxSizer* filterGroup = BuildFiltersGroup();
    column->Add(filterGroup, 0, wxEXPAND | wxALL, 10);

    panelSizer->Add(column, 1, wxEXPAND | wxLEFT | wxRIGHT, 20);
    panelSizer->Add(BuildButtonRow(), 0, wxEXPAND | wxALL, 10);

    // Fonts are set before the layout so the sizes account for them.
    SetLayoutFonts({inputGroup, outputGroup, skipGroup, typeGroup, segmentGroup, filterGroup});

    panel->SetSizer(panelSizer);
    panel->Layout();
    panelSizer->Fit(panel);
    frameSizer->Add(panel, 1, wxEXPAND | wxALL, 0);
    SetSizer(frameSizer);
    Layout();
    frameSizer->Fit(this);
    FitToHeight(wxDisplay(this).GetClientArea().GetHeight());
    Centre(wxBOTH);

    headerAnyButton->SetValue(true);
}

void MainFrame::FitToHeight(int available)
{
    // What the content needs (Fit already cut the window to the screen).
    const wxSize full = ClientToWindowSize(GetSizer()->GetMinSize());
    if (available <= 0 || full.y <= available)
        return;
    // The groups scroll inside the window, EXTRACT with them, beside a
    // scroll bar the window widens for.
    auto* scrolled = static_cast<wxScrolledWindow*>(panel);
    scrolled->SetScrollRate(0, 10);
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const wxSize content = panel->GetSizer()->GetMinSize();
    scrolled->SetVirtualSize(content);
    scrolled->SetMinSize(wxSize(content.x + std::max(bar, 16), 100));
    const wxSize fitted(full.x + std::max(bar, 16), available);
    // The toolkit sizes a window without a resize border to its content:
    // this one may be smaller than its content, as its panel scrolls.
    AllowSmallerThanContent(this);
    SetSizeHints(fitted, fitted);
    SetSize(fitted);
    Layout();
    scrolled->FitInside();
}

wxStaticBoxSizer* MainFrame::BuildInputGroup()
{
    auto* inputGroup = new wxStaticBoxSizer(wxHORIZONTAL, panel, "Input File :");
    wxStaticBox* inputBox = inputGroup->GetStaticBox();
    inputPathBox = new wxTextCtrl(inputBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT | wxTE_PROCESS_ENTER,
                                  wxTextValidator(wxFILTER_NONE, &settings.inputPath));
    inputPathBox->SetMinSize(wxSize(370, -1));
    inputGroup->Add(inputPathBox, 0, wxALL, 5);
    browseInputButton = new wxButton(inputBox, ID_BROWSE_INPUT, "&Browse...");
    inputGroup->Add(browseInputButton, 0, wxALL, 5);
    return inputGroup;
}

wxStaticBoxSizer* MainFrame::BuildOutputGroup()
{
    auto* outputGroup = new wxStaticBoxSizer(wxVERTICAL, panel, "Output File :");
    wxStaticBox* outputBox = outputGroup->GetStaticBox();
    auto* outputRow = new wxBoxSizer(wxHORIZONTAL);
    outputPathBox = new wxTextCtrl(outputBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxTE_RIGHT | wxTE_PROCESS_ENTER, wxTextValidator(wxFILTER_NONE, &settings.outputPath));
    outputPathBox->SetMinSize(wxSize(370, -1));
    outputRow->Add(outputPathBox, 0, wxALL, 5);
    browseOutputButton = new wxButton(outputBox, ID_BROWSE_OUTPUT, "Bro&wse...");
    outputRow->Add(browseOutputButton, 0, wxALL, 5);
    outputGroup->Add(outputRow, 1, wxEXPAND, 0);
    // The names the run will write, said before it runs.
    outputNamesText = new wxStaticText(outputBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(370, -1),
                                       wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    outputGroup->Add(outputNamesText, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    completeOnlyBox = new wxCheckBox(outputBox, wxID_ANY, _("Save only &complete files, discard invalid files"),
                                     wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(&settings.completeOnly));
    outputGroup->Add(completeOnlyBox, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    writeReportBox = new wxCheckBox(outputBox, wxID_ANY, _("Write a &report (where every image came from, its hashes)"),
                                    wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(&writeReport));
    outputGroup->Add(writeReportBox, 0, wxALL, 10);
    return outputGroup;
}

wxStaticBoxSizer* MainFrame::BuildHeaderSkippingGroup()
{
    auto* skipGroup = new wxStaticBoxSizer(wxHORIZONTAL, panel, "Header Skipping :");
    wxStaticBox* skipBox = skipGroup->GetStaticBox();
    auto* skipColumn = new wxBoxSizer(wxVERTICAL);
    skipFirstBox = new wxCheckBox(skipBox, wxID_ANY, "S&kip first header", wxDefaultPosition, wxDefaultSize, 0,
                                  wxGenericValidator(&settings.skipFirstHeader));
    skipColumn->Add(skipFirstBox, 1, wxALL, 5);
    skipEverySecondBox = new wxCheckBox(skipBox, wxID_ANY, "Skip every seco&nd header", wxDefaultPosition,
                                        wxDefaultSize, 0, wxGenericValidator(&settings.skipEverySecondHeader));
    skipColumn->Add(skipEverySecondBox, 1, wxALL, 5);
    skipGroup->Add(skipColumn, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    return skipGroup;
}

wxStaticBoxSizer* MainFrame::BuildHeaderTypeGroup()
{
    auto* typeGroup = new wxStaticBoxSizer(wxVERTICAL, panel, "Header Type :");
    wxStaticBox* typeBox = typeGroup->GetStaticBox();
    headerAnyButton =
        new wxRadioButton(typeBox, ID_HEADER_ANY, "&Any JPEG", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    typeGroup->Add(headerAnyButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    headerJfifButton = new wxRadioButton(typeBox, ID_HEADER_JFIF, "JF&IF Only");
    typeGroup->Add(headerJfifButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    headerExifButton = new wxRadioButton(typeBox, ID_HEADER_EXIF, "E&XIF Only");
    typeGroup->Add(headerExifButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    return typeGroup;
}

wxStaticBoxSizer* MainFrame::BuildSegmentGroup()
{
    auto* segmentGroup = new wxStaticBoxSizer(wxHORIZONTAL, panel, "Segment Reconstruction :");
    wxStaticBox* segmentBox = segmentGroup->GetStaticBox();
    auto* segmentColumn = new wxBoxSizer(wxVERTICAL);
    segmentedBox = new wxCheckBox(segmentBox, ID_SEGMENTED, "Segmented Da&ta", wxDefaultPosition, wxDefaultSize, 0,
                                  wxGenericValidator(&settings.segmented));
    segmentedBox->SetMinSize(wxSize(150, -1));
    segmentColumn->Add(segmentedBox, 0, wxALL, 10);
    auto* sizeGrid = new wxFlexGridSizer(0, 2, 0, 0);
    sizeGrid->SetFlexibleDirection(wxBOTH);
    sizeGrid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    segmentSizeLabel = new wxStaticText(segmentBox, wxID_ANY, "Segment Size (bytes) :");
    segmentSizeLabel->Wrap(-1);
    sizeGrid->Add(segmentSizeLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 5);
    segmentSizeBox = new wxTextCtrl(segmentBox, ID_SEGMENT_SIZE, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                    SizeValidator(&settings.segmentSize));
    sizeGrid->Add(segmentSizeBox, 0, wxRIGHT | wxBOTTOM, 5);
    gapSizeLabel = new wxStaticText(segmentBox, wxID_ANY, "Gap Size (bytes) :");
    gapSizeLabel->Wrap(-1);
    sizeGrid->Add(gapSizeLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 5);
    gapSizeBox = new wxTextCtrl(segmentBox, ID_GAP_SIZE, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                                SizeValidator(&settings.gapSize));
    sizeGrid->Add(gapSizeBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxBOTTOM, 5);
    segmentColumn->Add(sizeGrid, 0, wxEXPAND | wxLEFT | wxRIGHT, 30);
    reverseBox = new wxCheckBox(segmentBox, ID_REVERSE, "Segments in re&verse order", wxDefaultPosition,
                                wxDefaultSize, 0, wxGenericValidator(&settings.reverseOrder));
    segmentColumn->Add(reverseBox, 0, wxALL, 10);
    // The database's own page chains instead of fixed segments: one or the other.
    sqliteBox = new wxCheckBox(segmentBox, ID_SQLITE, "&SQLite database", wxDefaultPosition, wxDefaultSize, 0,
                               wxGenericValidator(&settings.sqlite));
    sqliteBox->SetToolTip("Pictures stored in an SQLite database, live and deleted, followed through its pages");
    segmentColumn->Add(sqliteBox, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    segmentGroup->Add(segmentColumn, 1, wxEXPAND, 5);
    return segmentGroup;
}

wxStaticBoxSizer* MainFrame::BuildFiltersGroup()
{
    auto* filterGroup = new wxStaticBoxSizer(wxVERTICAL, panel, "Filters :");
    wxStaticBox* filterBox = filterGroup->GetStaticBox();
    auto* filterGrid = new wxFlexGridSizer(0, 4, 0, 0);
    const auto addField = [filterBox, filterGrid](const wxString& label, wxString* value, const wxString& hint) {
        auto* text = new wxStaticText(filterBox, wxID_ANY, label);
        filterGrid->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 5);
        auto* box = new wxTextCtrl(filterBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(110, -1), wxTE_PROCESS_ENTER,
                                   wxTextValidator(wxFILTER_NONE, value));
        box->SetHint(hint);
        filterGrid->Add(box, 0, wxRIGHT | wxBOTTOM, 10);
        return box;
    };
    minSizeBox = addField("Minimum size :", &minSizeText, "e.g. 8K");
    maxSizeBox = addField("Maximum size :", &maxSizeText, "e.g. 64M");
    minPixelsBox = addField("Minimum W x H :", &minPixelsText, "e.g. 640x480");
    filterGrid->Add(new wxStaticText(filterBox, wxID_ANY, "Embedded images :"), 0,
                    wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 5);
    const wxString embeddedChoices[] = {"Keep", "Skip", "Separate folder"};
    embeddedBox = new wxChoice(filterBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, embeddedChoices, 0,
                               wxGenericValidator(&embeddedChoice));
    filterGrid->Add(embeddedBox, 0, wxRIGHT | wxBOTTOM, 10);
    filterGrid->Add(new wxStaticText(filterBox, wxID_ANY, "File names :"), 0,
                    wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 5);
    const wxString nameChoices[] = {"Numbers", "Date taken", "Date taken, folder per day",
                                    "Date taken, folder per camera"};
    namesBox = new wxChoice(filterBox, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, nameChoices, 0,
                            wxGenericValidator(&namesChoice));
    filterGrid->Add(namesBox, 0, wxRIGHT | wxBOTTOM, 10);
    filterGrid->Add(new wxStaticText(filterBox, wxID_ANY, "Threads :"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxBOTTOM, 5);
    threadsBox = new wxSpinCtrl(filterBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, 1, 1024, 1);
    threadsBox->SetValidator(wxGenericValidator(&settings.threads));
    threadsBox->SetToolTip("The input is carved in chunks on this many threads (one per core by default); the files, "
                           "names and report are those of a run on one thread");
    filterGrid->Add(threadsBox, 0, wxRIGHT | wxBOTTOM, 10);
    filterGroup->Add(filterGrid, 0, wxALL, 5);
    auto* filterChecks = new wxBoxSizer(wxHORIZONTAL);
    dropJunkBox = new wxCheckBox(filterBox, wxID_ANY, "Drop &junk (no frame and scan header)", wxDefaultPosition,
                                 wxDefaultSize, 0, wxGenericValidator(&settings.dropJunk));
    filterChecks->Add(dropJunkBox, 0, wxALL, 5);
    skipDuplicatesBox = new wxCheckBox(filterBox, wxID_ANY, "Skip &duplicates", wxDefaultPosition, wxDefaultSize, 0,
                                       wxGenericValidator(&settings.skipDuplicates));
    filterChecks->Add(skipDuplicatesBox, 0, wxALL, 5);
    filterGroup->Add(filterChecks, 0, wxLEFT | wxBOTTOM, 5);
    freeSpaceBox = new wxCheckBox(filterBox, wxID_ANY, "Only free space (ski&p photos that still exist as files)",
                                  wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(&settings.unallocated));
    freeSpaceBox->SetToolTip("Headers are looked for only where no file of a known file system lies: free "
                             "blocks, unpartitioned space, partitions of no known file system");
    filterGroup->Add(freeSpaceBox, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    fragmentsBox = new wxCheckBox(filterBox, wxID_ANY, "Rej&oin images stored in pieces", wxDefaultPosition,
                                  wxDefaultSize, 0, wxGenericValidator(&settings.fragments));
    fragmentsBox->SetToolTip("A photo whose data breaks off is continued from the cluster that goes on with it, "
                             "searched before and after it");
    filterGroup->Add(fragmentsBox, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    return filterGroup;
}

// EXTRACT, QUIT and Help, in the platform's order.
wxSizer* MainFrame::BuildButtonRow()
{
    auto* buttons = new wxStdDialogButtonSizer();
    extractButton = new wxButton(panel, wxID_OK, "&EXTRACT");
    buttons->SetAffirmativeButton(extractButton);
    quitButton = new wxButton(panel, wxID_CANCEL, "&QUIT");
    buttons->SetCancelButton(quitButton);
    // "&Help" is the menu's: the button takes another letter.
    helpButton = new wxButton(panel, wxID_HELP, "He&lp");
    buttons->AddButton(helpButton);
    buttons->Realize();
    // No default button: Enter on a check box or a text box must not press
    // QUIT (or start a run); each button answers Enter when it has the focus.
    SetDefaultItem(nullptr);
    return buttons;
}

void MainFrame::SetLayoutFonts(std::initializer_list<wxStaticBoxSizer*> groups)
{
    const wxFont buttonFont = extractButton->GetFont().Bold();
    extractButton->SetFont(buttonFont);
    quitButton->SetFont(buttonFont);
    const wxFont plainFont = (*groups.begin())->GetStaticBox()->GetFont();
    const wxFont groupFont = plainFont.Bold();
    for (wxStaticBoxSizer* group : groups) {
        wxStaticBox* box = group->GetStaticBox();
        box->SetFont(groupFont);
        // On GTK a box hands its font down to the controls inside it: only
        // the title is meant to be bold.
        for (wxWindow* child : box->GetChildren()) {
            child->SetFont(plainFont);
            child->InvalidateBestSize();
        }
    }
}

bool MainFrame::ReadFilters()
{
    // The same texts as the console program's switches, the same refusals.
    settings.minSize = settings.maxSize = 0;
    settings.minWidth = settings.minHeight = 0;
    if (!minSizeText.empty() && !ParseByteSize(minSizeText.Strip(wxString::both), settings.minSize)) {
        wxLogError("Minimum size %s is not a size: give a number of bytes above 0, optionally with K, M or G.",
                   minSizeText);
        return false;
    }
    if (!maxSizeText.empty() && !ParseByteSize(maxSizeText.Strip(wxString::both), settings.maxSize)) {
        wxLogError("Maximum size %s is not a size: give a number of bytes above 0, optionally with K, M or G.",
                   maxSizeText);
        return false;
    }
    if (settings.minSize != 0 && settings.maxSize != 0 && settings.minSize > settings.maxSize) {
        wxLogError("Minimum size %s is above maximum size %s: no image could be kept.",
                   ByteSizeText(settings.minSize), ByteSizeText(settings.maxSize));
        return false;
    }
    if (!minPixelsText.empty() &&
        !ParsePixels(minPixelsText.Strip(wxString::both), settings.minWidth, settings.minHeight)) {
        wxLogError("Minimum W x H %s is not of the form WxH (for instance 640x480).", minPixelsText);
        return false;
    }
    const EmbeddedImages choices[] = {EmbeddedImages::Keep, EmbeddedImages::Skip, EmbeddedImages::Apart};
    settings.embedded = choices[embeddedChoice >= 0 && embeddedChoice < 3 ? embeddedChoice : 0];
    const ByDate names[] = {ByDate::Off, ByDate::Plain, ByDate::Day, ByDate::Camera};
    settings.byDate = names[namesChoice >= 0 && namesChoice < 4 ? namesChoice : 0];
    return true;
}

// --- Handlers of the window half ------------------------------------------------

// Lets the user choose the file of one path box, starting where its path
// (or the last folder used) lies.
void MainFrame::Browse(wxString ExtractionSettings::*path, FileChooser choose, const wxString& filter,
                       const wxString& title)
{
    TransferDataFromWindow();
    wxString folder = StartFolder(settings.*path, lastPath);
    wxString chosen = settings.*path;
    if (choose(this, filter, folder, chosen, title) == wxID_OK) {
        settings.*path = chosen;
        lastPath = folder;
        TransferDataToWindow();
    }
}

void MainFrame::OnBrowseInput(wxCommandEvent&)
{
    Browse(&ExtractionSettings::inputPath, SelectInputFile, allFilesFilter, "Input File Name...");
}

void MainFrame::OnBrowseOutput(wxCommandEvent&)
{
    Browse(&ExtractionSettings::outputPath, SelectOutputFile, jpegFilter, "Output File Name...");
}

void MainFrame::OnQuit(wxCommandEvent&)
{
    Close(false);
}

void MainFrame::OnHelp(wxCommandEvent&)
{
    TransferDataFromWindow();
    MainApp& app = wxGetApp();
    if (app.helpController && app.helpBookLoaded) {
        app.helpController->DisplayContents();
        return;
    }
    // Without its book the viewer opens empty: say where the help would be
    // and where the README, which describes the same settings, lies.
    const wxString book = app.productName + ".htb";
    const wxString readme = FindProgramFile(app.programFolder, "README.md");
    wxString message = "The help book " + book + " was not found beside the program or in " +
                       ProgramDataFolder(app.programFolder) + ".\n\n";
    message += readme.empty() ? "The README.md that comes with the program describes every setting."
                              : "The README describes every setting:\n" + readme;
    wxMessageDialog box(this, WrapLongLines(message, MyLogGui::kResultBoxColumns), app.productName + " Help",
                        wxOK | wxICON_INFORMATION);
    box.ShowModal();
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    const MainApp& app = wxGetApp();
    AboutDialog about(this, app.productName, app.versionText, app.rightsNotice, app.licenceText, app.buildNote,
                      app.extraNotice);
    about.ShowModal();
}

void MainFrame::OnSegmentedData(wxCommandEvent&)
{
    TransferDataFromWindow();
    if (settings.segmented && settings.sqlite) {
        settings.sqlite = false;
        sqliteBox->SetValue(false);
    }
    Refresh(true);
}

void MainFrame::OnSqliteDatabase(wxCommandEvent&)
{
    TransferDataFromWindow();
    if (settings.sqlite && settings.segmented) {
        settings.segmented = false;
        segmentedBox->SetValue(false);
    }
    Refresh(true);
}

// The update-UI handlers consume their event: the library applies what a
// handler set only when the event counts as handled, and a skipped one
// would leave every control enabled.
void MainFrame::OnUpdateSegmentControls(wxUpdateUIEvent& event)
{
    event.Enable(settings.segmented);
}

void MainFrame::OnUpdateExtract(wxUpdateUIEvent& event)
{
    // The boxes decide: a typed path counts at once; EXTRACT copies them
    // into the settings before anything runs.
    event.Enable(!inputPathBox->GetValue().empty() && !outputPathBox->GetValue().empty());
}

void MainFrame::OnTextEnter(wxCommandEvent&)
{
    // Taken here and not passed on: in a text box Enter would otherwise
    // press the window's default button (QUIT).
}

void MainFrame::UpdateOutputNames()
{
    outputNamesText->SetLabel(OutputNamesText(inputPathBox->GetValue(), outputPathBox->GetValue()));
}

void MainFrame::TakeDroppedPath(const wxString& path, bool asOutput)
{
    TransferDataFromWindow();
    (asOutput ? settings.outputPath : settings.inputPath) = path;
    TransferDataToWindow();
}

void MainFrame::OnHeaderType(wxCommandEvent& event)
{
    const int id = event.GetId();
    if (id == ID_HEADER_ANY)
        settings.headerType = HeaderType::Any;
    else if (id == ID_HEADER_JFIF)
        settings.headerType = HeaderType::JFIF;
    else if (id == ID_HEADER_EXIF)
        settings.headerType = HeaderType::EXIF;
    event.Skip();
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    // Closing during a run asks first; Yes cancels the run (its report is
    // closed as interrupted) and waits for it before the window goes.
    if (run.IsRunning()) {
        if (event.CanVeto()) {
            wxMessageDialog question(this, "An extraction is running.\n\nCancel it and close " +
                                               wxGetApp().productName + "?",
                                     wxGetApp().productName, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
            question.SetIcon(LoadProgramIcon());
            if (question.ShowModal() != wxID_YES) {
                event.Veto();
                return;
            }
        }
        run.StopAndWait();
    }
    wxGetApp().lastPath = lastPath;
    event.Skip();  // the default handling destroys the window
}

void MainFrame::OnShow(wxShowEvent& event)
{
    if (!event.IsShown())
        return;
    TransferDataToWindow();
    switch (settings.headerType) {
    case HeaderType::JFIF:
        headerJfifButton->SetValue(true);
        break;
    case HeaderType::EXIF:
        headerExifButton->SetValue(true);
        break;
    default:
        headerAnyButton->SetValue(true);
        break;
    }
}

void MainFrame::OnCharHook(wxKeyEvent& event)
{
    // F1 is also the accelerator of Help > Contents; this catches it where
    // the menu bar does not see the key (a focused control keeps it first).
    if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_NONE) {
        wxCommandEvent help(wxEVT_MENU, wxID_HELP_CONTENTS);
        OnHelp(help);
        return;
    }
    event.Skip();
}

}  // namespace salvora
