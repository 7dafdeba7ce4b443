// The window side of the platform layer for the GTK build: no window menu,
// no compiled-HTML help and no resource section in the program file, so the
// About entry goes into a Help menu, the help is the library's HTML help over
// a zipped book, and the pictures are PNG files compiled into the program.

#include "Platform.h"

#include <dlfcn.h>

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/mstream.h>

#include "aboutback_png.h"
#include "programicon_png.h"
#include "programicon32_png.h"
#include "programicon48_png.h"
#include "programicon128_png.h"
#include "programicon256_png.h"
#include "programiconbmp_png.h"
#include "voltrix_png.h"

namespace salvora {

wxString PlatformFamily()
{
#if defined(__WINDOWS__)
    return "Windows";
#elif defined(__APPLE__)
    return "macOS";
#elif defined(__linux__)
    return "Linux";
#else
    return "Unix";
#endif
}

wxString ProcessorSuffix()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "-x64";
#elif defined(__i386__) || defined(_M_IX86)
    return "-x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "-arm64";
#elif defined(__arm__) || defined(_M_ARM)
    return "-arm";
#else
    return wxString::Format("-%dbit", static_cast<int>(sizeof(void*) * 8));
#endif
}

void AddAboutEntry(wxFrame* frame, int id, const wxString& label)
{
    // GTK has no window menu that programs may extend: users look for About
    // in the Help menu of the menu bar.
    wxMenuBar* bar = frame->GetMenuBar();
    if (!bar) {
        bar = new wxMenuBar();
        auto* fileMenu = new wxMenu();
        fileMenu->Append(wxID_EXIT);
        bar->Append(fileMenu, "&File");
        frame->SetMenuBar(bar);
    }
    const int helpIndex = bar->FindMenu("&Help");
    wxMenu* helpMenu = helpIndex == wxNOT_FOUND ? nullptr : bar->GetMenu(static_cast<size_t>(helpIndex));
    if (!helpMenu) {
        helpMenu = new wxMenu();
        bar->Append(helpMenu, "&Help");
    }
    helpMenu->Append(id, label);
}

namespace {

wxImage DecodePng(const unsigned char* data, size_t size)
{
    // Without the PNG handler every picture would silently come out invalid.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data, size);
    return wxImage(stream, wxBITMAP_TYPE_PNG);
}

}  // namespace

wxBitmap LoadPicture(const wxString& name)
{
    const wxString key = name.Lower();
    wxImage image;
    if (key == "aboutback")
        image = DecodePng(aboutback_png, sizeof aboutback_png);
    else if (key == "programiconbmp")
        image = DecodePng(programiconbmp_png, sizeof programiconbmp_png);
    else if (key == "voltrix")
        image = DecodePng(voltrix_png, sizeof voltrix_png);
    else if (key == "programicon")
        image = DecodePng(programicon_png, sizeof programicon_png);
    else if (key == "programicon32")
        image = DecodePng(programicon32_png, sizeof programicon32_png);
    else if (key == "programicon48")
        image = DecodePng(programicon48_png, sizeof programicon48_png);
    else if (key == "programicon128")
        image = DecodePng(programicon128_png, sizeof programicon128_png);
    else if (key == "programicon256")
        image = DecodePng(programicon256_png, sizeof programicon256_png);
    return image.IsOk() ? wxBitmap(image) : wxNullBitmap;
}

wxIcon LoadProgramIcon()
{
    wxIcon icon;
    icon.CopyFromBitmap(LoadPicture("programicon"));
    return icon;
}

wxIconBundle LoadProgramIcons()
{
    wxIconBundle icons;
    // Every size the picture script draws: a task switcher or a large dock
    // would otherwise scale the 48-pixel one up.
    for (const char* name : {"programicon", "programicon32", "programicon48", "programicon128", "programicon256"}) {
        wxIcon icon;
        icon.CopyFromBitmap(LoadPicture(name));
        icons.AddIcon(icon);
    }
    return icons;
}

wxString ProgramDataFolder(const wxString& programFolder)
{
    // SALVORA_DATA_FROM_PROGRAM is the data folder as seen from the installed
    // program's folder ("../share/salvora"): relative, so a tree installed
    // under any prefix or DESTDIR, or moved as a whole, still finds its files.
    wxFileName folder = wxFileName::DirName(programFolder + "/" SALVORA_DATA_FROM_PROGRAM);
    folder.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return folder.GetPath();
}

wxString FindProgramFile(const wxString& programFolder, const wxString& fileName)
{
    for (const wxString& folder : {programFolder, ProgramDataFolder(programFolder)}) {
        wxFileName file(folder, fileName);
        file.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        if (file.FileExists())
            return file.GetFullPath();
    }
    return wxString();
}

wxString FindHelpBook(const wxString& programFolder, const wxString& productName)
{
    return FindProgramFile(programFolder, productName + ".htb");
}

wxHelpControllerBase* CreateHelpController()
{
    return new wxHtmlHelpController();
}

bool InitHelpController(wxHelpControllerBase* controller, const wxString& programFolder,
                        const wxString& productName)
{
    if (!controller)
        return false;
    // The book is a zip archive; without a zip handler the library refuses it
    // without a word.
    if (!wxFileSystem::HasHandlerForPath("book.htb#zip:index.html"))
        wxFileSystem::AddHandler(new wxZipFSHandler);
    const wxString book = FindHelpBook(programFolder, productName);
    if (book.empty())
        return false;
    auto* html = dynamic_cast<wxHtmlHelpController*>(controller);
    if (html)
        return html->AddBook(wxFileName(book), false);
    return controller->Initialize(book);
}

void AllowSmallerThanContent(wxWindow* window)
{
    // A window without a resize border is made non-resizable by the library,
    // and GTK then sizes it to its content whatever size it is given. The
    // GTK call is looked up in the loaded toolkit: its headers (and a link
    // of our own against it) are not needed for one function.
    using SetResizable = void (*)(void* window, int resizable);
    if (auto set = reinterpret_cast<SetResizable>(dlsym(RTLD_DEFAULT, "gtk_window_set_resizable")))
        set(window->GetHandle(), 1);
}

}  // namespace salvora
