#pragma once
// How both programs tell a person how far a run has come: sizes in binary
// units, the scanning speed of the recent past and the time left at that
// speed. Nothing here reads a clock; the caller hands in the times.

#include <cstdint>
#include <deque>
#include <optional>
#include <wx/string.h>

namespace salvora {

/// "512 B", "4.00 KiB", "846 GiB", "1.82 TiB": at most three significant
/// digits, in powers of 1024. Negative sizes are shown as 0 B.
wxString BytesText(int64_t bytes);

/// "45s", "12m 05s", "3h 07m", "5d 02h", rounded to the whole second.
wxString DurationText(double seconds);

/// The share scanned with one decimal, rounded down: "42.3%". While a run is
/// going (finished false) it stops at 99.9%, which would otherwise claim the
/// scan is over.
wxString PercentText(int64_t position, int64_t length, bool finished = false);

/// The scanning speed over the last few seconds. Samples come from the
/// caller a few times a second; the speed is measured from the newest sample
/// back to the newest one at least a window old, so a slow stretch (bad
/// sectors, a slow device) stops counting a window after it ended, and the
/// speed of the whole run's beginning never counts.
class RecentRate {
public:
    explicit RecentRate(double windowSeconds = 5.0, double shortestSeconds = 2.0);

    /// A sample: the position reached at a time in seconds (any origin, never
    /// going back). A position lower than the last one starts over.
    void Add(double seconds, int64_t position);

    /// Forgets every sample (a new run).
    void Clear();

    /// Bytes per second, or nothing until the samples span at least the
    /// shortest time: the first second of a run says little.
    std::optional<double> BytesPerSecond() const;

private:
    struct Sample {
        double seconds;
        int64_t position;
    };
    double window;
    double shortest;
    std::deque<Sample> samples;
};

/// "112 MiB/s, 2h 51m left" at the recent speed, for the bytes still to
/// scan; "speed and time left unknown" until the speed is known, and
/// "0 B/s, time left unknown" while nothing moves (or when the end is more
/// than 100 days away). The one text both programs show.
wxString SpeedAndTimeLeftText(const RecentRate& rate, int64_t position, int64_t length);

}  // namespace salvora
