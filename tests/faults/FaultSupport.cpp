#include "FaultSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "RunEnd.h"

namespace salvora {

std::string Report::Get(const std::string& key) const
{
    const auto it = values.find(key);
    return it == values.end() ? std::string("<missing " + key + ">") : it->second;
}

long long Report::Number(const std::string& key) const
{
    const auto it = values.find(key);
    return it == values.end() ? -999999 : std::atoll(it->second.c_str());
}

// One entry a line: key, a tab, the value with \ and line breaks escaped.
std::string Report::Encode() const
{
    std::string text;
    for (const auto& [key, value] : values) {
        text += key + '\t';
        for (char c : value)
            text += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
        text += '\n';
    }
    return text;
}

Report Report::Decode(const std::string& text)
{
    Report report;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string value;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[i + 1] == 'n' ? '\n' : line[i + 1];
                ++i;
            } else {
                value += line[i];
            }
        }
        report.values[line.substr(0, tab)] = value;
    }
    return report;
}

ChildOutcome InChild(const std::function<void(Report&)>& body, unsigned limitSeconds)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(channel[0]);
        ::alarm(limitSeconds);
        Report report;
        body(report);
        const std::string text = report.Encode();
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t put = ::write(channel[1], text.data() + done, text.size() - done);
            if (put <= 0)
                break;
            done += static_cast<size_t>(put);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    ::close(channel[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    ChildOutcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.peakRssMiB = usage.ru_maxrss / 1024;
    outcome.report = Report::Decode(text);
    return outcome;
}

void ReportRun(Report& report, const wxString& summary, const ExtractionCounters& counters,
               const LogCapture& log, const wxString& outputFolder)
{
    report.Set("summary", summary);
    report.Set("headers", counters.headersFound);
    report.Set("files", counters.filesExtracted);
    report.Set("complete", counters.completeFiles);
    report.Set("stop", std::string(RunStopName(counters.stop)));
    report.Set("errors", log.AllErrors());
    std::string outputs;
    wxDir dir(outputFolder);
    std::vector<wxString> names;
    wxString name;
    if (dir.IsOpened())
        for (bool more = dir.GetFirst(&name, "out*", wxDIR_FILES); more; more = dir.GetNext(&name))
            names.push_back(name);
    std::sort(names.begin(), names.end());
    for (const wxString& n : names)
        outputs += n.ToStdString() + ":" + std::to_string(wxFileName::GetSize(outputFolder + "/" + n).GetValue()) + " ";
    report.Set("outputs", outputs);
}

FileState StateOf(const wxString& path)
{
    FileState state;
    struct stat st;
    if (::stat(path.fn_str(), &st) != 0)
        return state;
    state.size = st.st_size;
    state.mtimeNs = st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec;
    state.ctimeNs = st.st_ctim.tv_sec * 1000000000ll + st.st_ctim.tv_nsec;
    state.inode = st.st_ino;
    // FNV-1a over the content: enough to see any change.
    std::ifstream in(path.fn_str(), std::ios::binary);
    uint64_t hash = 1469598103934665603ull;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<uint8_t>(buffer[i])) * 1099511628211ull;
        if (!in)
            break;
    }
    state.hash = hash;
    return state;
}

std::ostream& operator<<(std::ostream& os, const FileState& s)
{
    return os << "{size " << s.size << ", hash " << std::hex << s.hash << std::dec << ", mtime " << s.mtimeNs
              << ", ctime " << s.ctimeNs << ", inode " << s.inode << "}";
}

Bytes NoisyJpeg(int width, int height, int quality)
{
    wxImage image(width, height);
    unsigned seed = 7;
    unsigned char* rgb = image.GetData();
    for (int i = 0; i < width * height * 3; ++i) {
        seed = seed * 1103515245u + 12345u;
        rgb[i] = static_cast<unsigned char>((i / 3 % width) / 2 + (seed >> 24) / 2);
    }
    image.SetOption(wxIMAGE_OPTION_QUALITY, quality);
    wxMemoryOutputStream stream;
    if (!image.SaveFile(stream, wxBITMAP_TYPE_JPEG))
        throw std::runtime_error("cannot make a JPEG");
    Bytes bytes(stream.GetSize());
    stream.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

std::vector<wxString> OutputNames(const TempFolder& folder, const wxString& prefix)
{
    std::vector<wxString> names;
    for (const std::string& file : folder.Files()) {
        const wxString name = wxString::FromUTF8(file);
        if (name.StartsWith(prefix))
            names.push_back(name);
    }
    return names;
}

bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

}  // namespace salvora
