#pragma once
// Command-line arguments as the file names they are.

namespace salvora {

/// File names here are UTF-8 by convention, but a program started without a
/// locale (from cron, a desktop launcher, a bare container) would read its
/// arguments as ASCII: an input named "bild_ä.bin" would then be garbled and
/// "not found". Under the plain C locale this makes the library read them as
/// UTF-8; only the character set changes, dates and numbers stay as they are.
/// Call first in main, before the library starts.
void ReadArgumentsAsUtf8();

}  // namespace salvora
