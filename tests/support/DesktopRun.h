#pragma once
// Driving runs in the real main window: opening it with settings, pressing
// EXTRACT, waiting for the result, and answering the modal dialogs on the way.

#include <functional>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/string.h>

#include "ExtractionSettings.h"

namespace salvora {

class MainFrame;

/// Answers modal dialogs without showing them. The answer function gets the
/// dialog and returns the button to act as pressed, or wxID_NONE to let the
/// dialog be shown for real.
class ModalAnswers : public wxModalDialogHook {
public:
    explicit ModalAnswers(std::function<int(wxDialog*)> answer);
    ~ModalAnswers() override;
    std::vector<wxString> seen;  ///< class names and, for message boxes, messages

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::function<int(wxDialog*)> answer;
};

/// Settings with these input and output paths, the rest as a new window has them.
ExtractionSettings Settings(const wxString& input, const wxString& output);
/// A shown main window with the settings given, ready for EXTRACT.
MainFrame* OpenMainFrame(const ExtractionSettings& settings, bool writeReport = false);
/// Closes and destroys the window, waiting until it is gone.
void CloseMainFrame(MainFrame* frame);
/// Presses EXTRACT as the button would.
void PressExtract(MainFrame* frame);
/// Clicks Cancel in the run's progress dialog; false when there is none.
bool PressCancel(MainFrame* frame);
/// True once a run has ended and its result text has been shown.
bool RunShown(MainFrame* frame);

/// Writes a sparse file of length bytes: head at its start, tail at its very
/// end, a hole between. A run over it is long enough to watch and cancel.
void WriteSparseFile(const wxString& path, int64_t length, const std::string& head, const std::string& tail = "");

}  // namespace salvora
