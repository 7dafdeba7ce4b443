#include "ProgressFormat.h"

#include <algorithm>
#include <cmath>

namespace salvora {

namespace {

// Beyond this the "time left" is no estimate any more but a stalled read.
constexpr double kLongestTimeLeft = 100.0 * 24 * 3600;

// Wide literals: a narrow one is converted through the locale every time.
// Three significant digits; the thresholds sit where printf's rounding
// would add a digit ("9.996" must not become "10.00").
wxString ThreeDigits(double value)
{
    if (value < 9.995)
        return wxString::Format(wxS("%.2f"), value);
    if (value < 99.95)
        return wxString::Format(wxS("%.1f"), value);
    return wxString::Format(wxS("%.0f"), value);
}

wxString SpeedText(double bytesPerSecond)
{
    return BytesText(static_cast<int64_t>(std::llround(bytesPerSecond))) + "/s";
}

}  // namespace

wxString BytesText(int64_t bytes)
{
    // 1000 to 1023 bytes would need a fourth digit: they are shown as 0.98 KiB and up.
    if (bytes < 1000)
        return wxString::Format(wxS("%d B"), static_cast<int>(std::max<int64_t>(bytes, 0)));
    static const wxStringCharType* const kUnits[] = {wxS("KiB"), wxS("MiB"), wxS("GiB"),
                                                     wxS("TiB"), wxS("PiB"), wxS("EiB")};
    constexpr size_t kLastUnit = sizeof kUnits / sizeof kUnits[0] - 1;
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    while (value >= 999.5 && unit < kLastUnit) {
        value /= 1024.0;
        ++unit;
    }
    return ThreeDigits(value) + wxS(" ") + kUnits[unit];
}

wxString DurationText(double seconds)
{
    const long long s = std::llround(std::clamp(seconds, 0.0, 1e12));
    if (s < 60)
        return wxString::Format(wxS("%llds"), s);
    if (s < 3600)
        return wxString::Format(wxS("%lldm %02llds"), s / 60, s % 60);
    if (s < 100 * 3600)
        return wxString::Format(wxS("%lldh %02lldm"), s / 3600, s % 3600 / 60);
    return wxString::Format(wxS("%lldd %02lldh"), s / 86400, s % 86400 / 3600);
}

wxString PercentText(int64_t position, int64_t length, bool finished)
{
    long long permille = 0;
    if (length > 0 && position > 0) {
        // Compared as a double first: converting an out-of-range double to an integer is undefined.
        const double exact = std::floor(static_cast<double>(position) / static_cast<double>(length) * 1000.0);
        permille = exact >= 1000.0 ? 1000 : static_cast<long long>(exact);
    }
    if (!finished)
        permille = std::min(permille, 999LL);
    return wxString::Format(wxS("%lld.%lld%%"), permille / 10, permille % 10);
}

RecentRate::RecentRate(double windowSeconds, double shortestSeconds)
    : window(windowSeconds), shortest(shortestSeconds)
{
}

void RecentRate::Add(double seconds, int64_t position)
{
    if (!samples.empty() && (position < samples.back().position || seconds < samples.back().seconds))
        samples.clear();
    samples.push_back({seconds, position});
    // The front stays the newest sample that is at least a window old, so the
    // speed always spans a whole window once the run is that long.
    while (samples.size() >= 2 && seconds - samples[1].seconds >= window)
        samples.pop_front();
}

void RecentRate::Clear()
{
    samples.clear();
}

std::optional<double> RecentRate::BytesPerSecond() const
{
    if (samples.size() < 2)
        return std::nullopt;
    const double span = samples.back().seconds - samples.front().seconds;
    if (span < shortest)
        return std::nullopt;
    return static_cast<double>(samples.back().position - samples.front().position) / span;
}

wxString SpeedAndTimeLeftText(const RecentRate& rate, int64_t position, int64_t length)
{
    const std::optional<double> speed = rate.BytesPerSecond();
    if (!speed)
        return "speed and time left unknown";
    const double left = static_cast<double>(std::max<int64_t>(length - position, 0));
    if (*speed < 1.0)
        return SpeedText(0.0) + ", time left unknown";
    const double seconds = left / *speed;
    if (seconds > kLongestTimeLeft)
        return SpeedText(*speed) + ", time left unknown";
    return SpeedText(*speed) + ", " + DurationText(seconds) + " left";
}

}  // namespace salvora
