#include "EwfInput.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <libewf.h>
#include <memory>
#include <wx/filename.h>
#include <wx/log.h>

#include "EwfSegments.h"
#include "StreamHash.h"

namespace salvora {

// What the open found out, and the handle it opens with.
struct EwfInput::Handle {
    libewf_handle_t* ewf = nullptr;
    bool opened = false;  // the first reader holds the handle
    uint32_t bytesPerSector = 512;
    wxString cutSegment;  // the first segment left out, which the media after the read ones is blamed on
    // The MD5 of the media, taken over the blocks in order as the reading
    // meets them (on a thread of its own), against the one the set stores.
    std::unique_ptr<StreamHash> md5;
    unsigned char storedMd5[16] = {};
};

// Used by one thread at a time (use): the thread it was made for, or every
// thread whose own handle could not be opened.
struct EwfInput::Reader {
    libewf_handle_t* ewf = nullptr;
    std::mutex use;
    std::vector<Block> blocks;
    uint64_t clock = 0;
    libdeflate_decompressor* inflater = nullptr;
    std::vector<uint8_t> stored;  // a chunk as the segment file holds it
    ~Reader() { libdeflate_free_decompressor(inflater); }
};

namespace {

// The library's own words for a failure: the innermost cause, which says
// what was wrong ("number of chunks does not match"), without its function name.
wxString TakeError(libewf_error_t*& error)
{
    if (!error)
        return wxString();
    char text[4096] = "";
    libewf_error_backtrace_sprint(error, text, sizeof text);
    libewf_error_free(&error);
    wxString message = wxString::FromUTF8(text).BeforeFirst('\n').Trim();
    if (message.EndsWith("."))
        message.RemoveLast();
    const int colon = message.Find(": ");
    if (colon != wxNOT_FOUND && message.Left(colon).Find(' ') == wxNOT_FOUND)
        message = message.Mid(static_cast<size_t>(colon) + 2);
    return message;
}

void FreeHandle(libewf_handle_t*& ewf)
{
    if (!ewf)
        return;
    libewf_error_t* error = nullptr;
    libewf_handle_close(ewf, &error);
    libewf_error_free(&error);
    libewf_handle_free(&ewf, &error);
    libewf_error_free(&error);
    ewf = nullptr;
}

// A handle on files, reading damaged chunks as zeros; null with the
// library's words when it refuses them.
libewf_handle_t* OpenHandle(const std::vector<wxString>& files, wxString& problem)
{
    libewf_handle_t* ewf = nullptr;
    libewf_error_t* error = nullptr;
    if (libewf_handle_initialize(&ewf, &error) != 1) {
        problem = TakeError(error);
        return nullptr;
    }
    std::vector<wxCharBuffer> encoded;
    std::vector<char*> names;
    for (const wxString& file : files)
        encoded.push_back(file.fn_str());
    for (wxCharBuffer& name : encoded)
        names.push_back(name.data());
    if (libewf_handle_open(ewf, names.data(), static_cast<int>(names.size()), LIBEWF_OPEN_READ, &error) != 1) {
        problem = TakeError(error);
        FreeHandle(ewf);
        return nullptr;
    }
    // Zeros for a chunk that fails its checksum, instead of its damaged bytes.
    libewf_handle_set_read_zero_chunk_on_error(ewf, 1, &error);
    libewf_error_free(&error);
    return ewf;
}

// Why the reading of a set stops at a segment, before the library is asked.
// first: what the first segment says of the media.
wxString ProblemOf(const SegmentLayout& layout, int expectedNumber, const SegmentMedia& first)
{
    if (!layout.readable)
        return "Error - Not an evidence file segment; it and the segments after it are not read:\n%s";
    if (layout.number != expectedNumber)
        return wxString::Format("Error - Evidence file segment holds segment number %d where %d belongs; "
                                "it and the segments after it are not read:\n",
                                layout.number, expectedNumber) + "%s";
    if (!layout.whole)
        return "Error - Evidence file segment is cut short or damaged; the media it and the segments "
               "after it hold cannot be read:\n%s";
    if (first.known && layout.media.known && !(layout.media == first))
        return wxString::Format("Error - Evidence file segment does not fit the segments before it (it is of "
                                "another acquisition: it says %llu sectors in %u chunks, the first segment %llu "
                                "in %u%s); the media it and the segments after it hold cannot be read:\n",
                                static_cast<unsigned long long>(layout.media.sectors), layout.media.chunks,
                                static_cast<unsigned long long>(first.sectors), first.chunks,
                                std::memcmp(layout.media.setIdentifier, first.setIdentifier,
                                            sizeof first.setIdentifier) != 0
                                    ? ", with another set identifier"
                                    : "") +
               "%s";
    return wxString();
}

}  // namespace

EwfInput::EwfInput(int64_t heldAheadPerThread_) : heldAheadPerThread(heldAheadPerThread_) {}

EwfInput::~EwfInput()
{
    Close();
}

void EwfInput::Close()
{
    if (handle) {
        handle->md5.reset();
        FreeHandle(handle->ewf);
        delete handle;
        handle = nullptr;
    }
    for (std::unique_ptr<Reader>& reader : readers)
        FreeHandle(reader->ewf);
    readers.clear();
    readerOf.clear();
    readingThreads = 1;
    hashing = false;
    hashedTo = 0;
    heldAhead.clear();
    heldBytes = 0;
    unreadable.clear();
    unsaid.clear();
}

bool EwfInput::OpenWithLibrary(const std::vector<wxString>& files, wxString& problem)
{
    FreeHandle(handle->ewf);
    handle->ewf = OpenHandle(files, problem);
    return handle->ewf != nullptr;
}

// The first thread that reads takes the handle the open made; every other
// one gets a handle of its own on the same segments, opened quietly (where
// that fails, it shares the first).
EwfInput::Reader& EwfInput::ReaderOfThisThread()
{
    const std::lock_guard<std::mutex> lock(readersMutex);
    const std::thread::id self = std::this_thread::get_id();
    const auto found = readerOf.find(self);
    if (found != readerOf.end())
        return *found->second;
    Reader* reader = readers[0].get();
    if (!readerOf.empty()) {
        wxString problem;
        if (libewf_handle_t* ewf = OpenHandle(openedFiles, problem)) {
            readers.push_back(std::make_unique<Reader>());
            readers.back()->ewf = ewf;
            readers.back()->blocks.resize(readers[0]->blocks.size());
            reader = readers.back().get();
        }
    }
    readerOf.emplace(self, reader);
    return *reader;
}

// Smaller blocks, a whole number of them in each block of one thread (so the
// hash's place, at a block's start, stays at one), and as many of them as
// hold the same 8 MiB. Called before the threads start: nothing else reads.
void EwfInput::PrepareForThreads(int threads)
{
    readingThreads = threads;
    if (threads < 2 || chunkSize <= 0 || readers.empty())
        return;
    const int64_t chunks = blockSize / chunkSize;
    if (chunks < 2 || blockSize % chunkSize != 0)
        return;  // blocks of one chunk (or of no whole chunks) stay as they are
    int64_t take = chunks;
    while (take > 1 && (take * chunkSize > kThreadBlockBytes || chunks % take != 0))
        --take;
    blockSize = take * chunkSize;
    const size_t count = static_cast<size_t>(std::max<int64_t>(8, kDecodedBytes / blockSize));
    for (std::unique_ptr<Reader>& reader : readers) {
        reader->blocks.clear();
        reader->blocks.resize(count);
    }
}

// The library refuses a whole set for one bad segment without naming it
// (a segment of another image, one it cannot parse). The longest run of
// leading segments it accepts is found by halving, so a set of hundreds of
// segments costs a few opens; the first segment it refuses is named.
size_t EwfInput::OpenLongestPrefix(const std::vector<wxString>& files, bool version2)
{
    wxString problem;
    if (OpenWithLibrary(files, problem))
        return files.size();
    if (version2) {
        wxLogError("Error - Expert Witness version 2 evidence file (Ex01): the installed libewf %s cannot read "
                   "it (%s):\n%s", wxString::FromUTF8(libewf_get_version()), problem, files[0]);
        return 0;
    }
    wxString firstProblem = problem;
    size_t good = 0, bad = files.size();
    while (bad - good > 1) {
        const size_t middle = good + (bad - good) / 2;
        const std::vector<wxString> prefix(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(middle));
        if (OpenWithLibrary(prefix, problem))
            good = middle;
        else
            bad = middle;
    }
    if (good == 0) {
        // A first segment already called damaged needs no second word.
        if (handle->cutSegment != files[0])
            wxLogError("Error - Not readable as an Expert Witness evidence file (%s):\n%s", firstProblem, files[0]);
        return 0;
    }
    wxLogError("Error - Evidence file segment does not fit the segments before it (%s); the media it and the "
               "segments after it hold cannot be read:\n%s", firstProblem, files[good]);
    handle->cutSegment = files[good];
    const std::vector<wxString> prefix(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(good));
    OpenWithLibrary(prefix, problem);
    return good;
}

bool EwfInput::Open(const wxString& path, bool version2)
{
    Close();
    handle = new Handle;
    const SegmentNames names = FindSegmentNames(path);
    if (names.givenSegment > 1) {
        wxLogError("Error - This is segment %d of an evidence file set; scan the set from its first "
                   "segment, %s:\n%s", names.givenSegment, wxFileName(names.paths[0]).GetFullName(), path);
        return false;
    }

    // The segments the library gets: those before the first one missing or
    // broken. It could not place the media of the later ones anyway.
    std::vector<wxString> usable;
    SegmentMedia firstMedia;
    for (size_t i = 0; i < names.paths.size(); ++i) {
        if (names.present[i])
            segmentFiles.push_back(names.paths[i]);
        if (!handle->cutSegment.empty())
            continue;
        if (!names.present[i]) {
            wxLogError("Error - Evidence file segment missing; the media it and the segments after it hold "
                       "cannot be read:\n%s", names.paths[i]);
            handle->cutSegment = names.paths[i];
            continue;
        }
        if (version2) {
            // The section checks below know version 1 only.
            usable.push_back(names.paths[i]);
            openedChunks.push_back(0);
            continue;
        }
        const SegmentLayout layout = ReadSegmentLayout(names.paths[i]);
        if (i == 0)
            firstMedia = layout.media;
        const wxString problem = ProblemOf(layout, names.givenSegment == 0 ? layout.number : static_cast<int>(i) + 1,
                                           i == 0 ? SegmentMedia() : firstMedia);
        if (!problem.empty()) {
            wxLogError(problem, names.paths[i]);
            handle->cutSegment = names.paths[i];
            // A broken first segment still goes to the library: whatever
            // it can read of it is more than nothing.
            if (i > 0)
                continue;
        }
        usable.push_back(names.paths[i]);
        openedChunks.push_back(layout.chunks);
        if (problem.empty() && !layout.lastOfSet && i + 1 == names.paths.size()) {
            // The last file present does not close the set: the ones after it are missing.
            wxLogError("Error - Evidence file set ends early: the segments after this one are missing, and "
                       "the media they hold cannot be read:\n%s", names.paths[i]);
            handle->cutSegment = names.paths[i];
        }
    }

    const size_t opened = OpenLongestPrefix(usable, version2);
    if (opened == 0)
        return false;
    openedFiles.assign(usable.begin(), usable.begin() + static_cast<std::ptrdiff_t>(opened));
    openedChunks.resize(opened);
    readers.push_back(std::make_unique<Reader>());
    Reader& first = *readers[0];
    first.blocks.resize(kDecodedBytes / kBlockBytes);
    first.ewf = handle->ewf;
    handle->ewf = nullptr;
    handle->opened = true;

    libewf_error_t* error = nullptr;
    size64_t size = 0;
    uint32_t sectorsPerChunk = 0;
    if (libewf_handle_get_media_size(first.ewf, &size, &error) != 1 ||
        libewf_handle_get_bytes_per_sector(first.ewf, &handle->bytesPerSector, &error) != 1 ||
        libewf_handle_get_sectors_per_chunk(first.ewf, &sectorsPerChunk, &error) != 1) {
        wxLogError("Error - Not readable as an Expert Witness evidence file (%s):\n%s", TakeError(error), path);
        return false;
    }
    mediaSize = static_cast<int64_t>(std::min<size64_t>(size, INT64_MAX));
    if (mediaSize == 0 && handle->cutSegment == path)
        return false;  // a damaged first segment the library made nothing of: already said
    chunkSize = static_cast<int64_t>(sectorsPerChunk) * handle->bytesPerSector;
    // Whole chunks per block, so a damaged chunk is met by one block only.
    if (chunkSize > 0 && chunkSize <= kBlockBytes)
        blockSize = kBlockBytes / chunkSize * chunkSize;

    // The media after the segments read is known to be lost already: one
    // stretch, said once, rather than chunk by chunk as the reading meets it.
    if (!handle->cutSegment.empty() && chunkSize > 0 &&
        std::all_of(openedChunks.begin(), openedChunks.end(), [](int64_t c) { return c > 0; })) {
        int64_t chunks = 0;
        for (int64_t c : openedChunks)
            chunks += c;
        const int64_t readableEnd = std::min(mediaSize, chunks * chunkSize);
        const std::lock_guard<std::mutex> lock(damageMutex);
        if (readableEnd < mediaSize)
            Record(readableEnd, mediaSize - readableEnd, true);
        SayNewStretches(first, -1, -1);
    }
    // A set whose segments carry no telling identifier (all zeros) takes a
    // segment of another acquisition of the same size: only the media's own
    // hash tells.
    if (unreadable.empty() && libewf_handle_get_md5_hash(first.ewf, handle->storedMd5, 16, &error) == 1) {
        handle->md5 = std::make_unique<StreamHash>("md5");
        hashing = true;
    }
    libewf_error_free(&error);
    return true;
}

// Takes the block into the media's MD5 when it is the next one in order,
// then the blocks held that follow it. With one thread reading, a block
// ahead of the hash is passed over: that thread's search comes to it again
// in order. With several (PrepareForThreads), it is held, up to a bound; a
// thread that would pass the bound decodes the blocks the hash waits for
// itself. Every block read at least once from then on is taken in order.
void EwfInput::Hash(Reader& reader, const Block& block)
{
    const int64_t start = block.index * blockSize;
    if (!hashing.load() || start < hashedTo.load())
        return;
    const std::lock_guard<std::mutex> lock(hashMutex);
    if (!hashing.load() || start < hashedTo.load())
        return;
    if (start > hashedTo.load()) {
        if (readingThreads.load() < 2 || heldAhead.count(block.index) != 0)
            return;
        const int64_t length = std::min(blockSize, mediaSize - start);
        if (heldBytes + length <= heldAheadPerThread * readingThreads.load()) {
            heldAhead.emplace(block.index, std::vector<uint8_t>(block.bytes.begin(), block.bytes.begin() + length));
            heldBytes += length;
            return;
        }
        std::vector<uint8_t> scratch(static_cast<size_t>(blockSize));
        while (hashedTo.load() < start) {
            if (HashHeld())
                continue;
            Decode(reader, hashedTo.load(), scratch.data(), std::min(blockSize, mediaSize - hashedTo.load()));
            HashNext(scratch.data());
        }
    }
    HashNext(block.bytes.data());
    while (hashing.load() && HashHeld()) {
    }
}

// Takes the held block the hash waits for, if there is one, under hashMutex.
bool EwfInput::HashHeld()
{
    const auto held = heldAhead.find(hashedTo.load() / blockSize);
    if (held == heldAhead.end())
        return false;
    const std::vector<uint8_t> bytes = std::move(held->second);
    heldAhead.erase(held);
    heldBytes -= static_cast<int64_t>(bytes.size());
    HashNext(bytes.data());
    return true;
}

// Takes the next block of the media (data: from where the hash has reached)
// into the MD5, under hashMutex. Once the whole media is taken, a hash other
// than the stored one is said (unless damage already said makes it differ).
void EwfInput::HashNext(const uint8_t* data)
{
    const int64_t length = std::min(blockSize, mediaSize - hashedTo.load());
    handle->md5->Add(data, static_cast<size_t>(length));
    hashedTo += length;
    if (hashedTo.load() < mediaSize)
        return;
    hashing = false;
    heldAhead.clear();
    heldBytes = 0;
    const std::vector<uint8_t> digest = handle->md5->Finish();
    handle->md5.reset();
    const unsigned char* read = digest.data();
    {
        const std::lock_guard<std::mutex> lock(damageMutex);
        if (digest.size() != 16 || !unreadable.empty() || std::memcmp(read, handle->storedMd5, 16) == 0)
            return;
    }
    const auto hex = [](const unsigned char* bytes) {
        wxString text;
        for (int i = 0; i < 16; ++i)
            text += wxString::Format("%02x", bytes[i]);
        return text;
    };
    wxLogError("Error - The media read does not have the MD5 hash the evidence set stores (%s read, %s stored): "
               "a segment is of another acquisition or was changed, and images found may be of another medium (an "
               "acquisition of a source of no whole number of sectors, whose last bytes the set leaves out, says "
               "this too):\n%s",
               hex(read), hex(handle->storedMd5), openedFiles[0]);
}

wxString EwfInput::SegmentHolding(int64_t offset) const
{
    if (chunkSize > 0) {
        int64_t chunk = offset / chunkSize;
        for (size_t i = 0; i < openedChunks.size() && openedChunks[i] > 0; ++i) {
            if (chunk < openedChunks[i])
                return openedFiles[i];
            chunk -= openedChunks[i];
        }
    }
    if (handle && !handle->cutSegment.empty())
        return handle->cutSegment;
    return segmentFiles.empty() ? wxString() : segmentFiles[0];
}

// Keeps the list sorted and merged. A stretch that touches one already
// listed grows it quietly; a new one is said once, by SayNewStretches, when
// its whole length is known. Under damageMutex, as the three below.
void EwfInput::Record(int64_t offset, int64_t length, bool log)
{
    if (length <= 0)
        return;
    int64_t end = offset + length;
    auto it = std::lower_bound(unreadable.begin(), unreadable.end(), offset,
                               [](const MediaRange& r, int64_t at) { return r.offset + r.length < at; });
    if (it != unreadable.end() && it->offset <= end) {
        const int64_t start = std::min(it->offset, offset);
        end = std::max(end, it->offset + it->length);
        auto last = it + 1;
        while (last != unreadable.end() && last->offset <= end) {
            end = std::max(end, last->offset + last->length);
            ++last;
        }
        it = unreadable.erase(it + 1, last) - 1;
        it->offset = start;
        it->length = end - start;
        return;
    }
    unreadable.insert(it, MediaRange{offset, length});
    if (log)
        unsaid.push_back(offset);
}

// The listed stretch that holds offset.
MediaRange EwfInput::StretchHolding(int64_t offset) const
{
    for (const MediaRange& range : unreadable)
        if (offset >= range.offset && offset < range.offset + range.length)
            return range;
    return MediaRange{offset, 0};
}

// Whether the media piece cannot be read: it fails outright, or the library
// lists a checksum error in it.
bool EwfInput::PieceDamaged(Reader& reader, int64_t offset, int64_t length)
{
    std::vector<uint8_t> scratch(static_cast<size_t>(length));
    libewf_error_t* error = nullptr;
    const ssize_t got = libewf_handle_read_random(reader.ewf, scratch.data(), scratch.size(), offset, &error);
    libewf_error_free(&error);
    if (got != static_cast<ssize_t>(length))
        return true;
    return !ChecksumErrorsIn(reader, offset, length).empty();
}

// Says each stretch found since the last call once, with the length the
// list gives it. A stretch that reaches an edge of the media just decoded
// may go on beyond it: it is followed there chunk by chunk first, so the
// message and the list agree. The following is bounded (a forged set may
// claim a media of terabytes with no chunk behind it); a stretch longer than
// that is said as going on.
void EwfInput::SayNewStretches(Reader& reader, int64_t decodedStart, int64_t decodedEnd)
{
    const int64_t step = chunkSize > 0 ? chunkSize : 32768;
    constexpr int kMostChunks = 2048;
    std::vector<int64_t> said;
    for (const int64_t start : unsaid) {
        MediaRange range = StretchHolding(start);
        if (std::find(said.begin(), said.end(), range.offset) != said.end())
            continue;
        bool goesOn = false;
        int64_t end = range.offset + range.length;
        if (end == decodedEnd)
            for (int chunks = 0; end < mediaSize; ++chunks) {
                const int64_t piece = std::min(step, mediaSize - end);
                if (!PieceDamaged(reader, end, piece))
                    break;
                end += piece;
                goesOn = chunks + 1 == kMostChunks && end < mediaSize;
                if (goesOn)
                    break;
            }
        int64_t begin = range.offset;
        if (begin == decodedStart)
            for (int chunks = 0; begin > 0 && chunks < kMostChunks; ++chunks) {
                const int64_t piece = begin - (begin - 1) / step * step;
                if (!PieceDamaged(reader, begin - piece, piece))
                    break;
                begin -= piece;
            }
        Record(begin, end - begin, false);
        range = StretchHolding(start);
        said.push_back(range.offset);
        wxLogError("Error - Media at offset %lld (%lld bytes%s) cannot be read and is scanned as zeros:\n%s",
                   static_cast<long long>(range.offset), static_cast<long long>(range.length),
                   goesOn ? ", and it goes on beyond" : "", SegmentHolding(range.offset));
    }
    unsaid.clear();
}

// The parts of [offset, offset + length) in the chunks whose checksum the
// reader's handle has found failing so far (it lists them as it meets them).
std::vector<MediaRange> EwfInput::ChecksumErrorsIn(Reader& reader, int64_t offset, int64_t length) const
{
    std::vector<MediaRange> found;
    libewf_error_t* error = nullptr;
    uint32_t count = 0;
    if (libewf_handle_get_number_of_checksum_errors(reader.ewf, &count, &error) != 1) {
        libewf_error_free(&error);
        return found;
    }
    const int64_t sector = handle->bytesPerSector;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t first = 0, sectors = 0;
        if (libewf_handle_get_checksum_error(reader.ewf, i, &first, &sectors, &error) != 1) {
            libewf_error_free(&error);
            continue;
        }
        const int64_t start = std::max(offset, static_cast<int64_t>(first) * sector);
        const int64_t stop = std::min({offset + length, static_cast<int64_t>(first + sectors) * sector, mediaSize});
        if (start < stop)
            found.push_back({start, stop - start});
    }
    return found;
}

// The chunk at media offset at (length bytes of media), read as the segment
// holds it and checked here with libdeflate, several times faster than the
// library's own zlib: inflated when compressed, its checksum taken when
// not. False for a chunk that does not come out whole with its checksum
// right: the library reads those, and says what is wrong with them.
bool EwfInput::Inflate(Reader& reader, int64_t at, uint8_t* out, int64_t length)
{
    libewf_error_t* error = nullptr;
    if (libewf_handle_seek_offset(reader.ewf, at, SEEK_SET, &error) != at) {
        libewf_error_free(&error);
        return false;
    }
    reader.stored.resize(static_cast<size_t>(2 * chunkSize + 64));
    int8_t compressed = 0, checksumRead = 0;
    uint32_t checksum = 0;
    uint8_t checksumBytes[4];
    const ssize_t got = libewf_handle_read_chunk(reader.ewf, reader.stored.data(), reader.stored.size(), &compressed,
                                                 checksumBytes, &checksum, &checksumRead, &error);
    libewf_error_free(&error);
    if (got <= 0)
        return false;
    if (!compressed) {
        // The chunk's bytes, then its checksum apart.
        if (got != length + 4 || !checksumRead ||
            libdeflate_adler32(1, reader.stored.data(), static_cast<size_t>(length)) != checksum)
            return false;
        std::memcpy(out, reader.stored.data(), static_cast<size_t>(length));
        return true;
    }
    if (!reader.inflater)
        reader.inflater = libdeflate_alloc_decompressor();
    size_t inflated = 0;
    return reader.inflater &&
           libdeflate_zlib_decompress(reader.inflater, reader.stored.data(), static_cast<size_t>(got), out,
                                      static_cast<size_t>(length), &inflated) == LIBDEFLATE_SUCCESS &&
           inflated == static_cast<size_t>(length);
}

// Decodes media bytes (whole chunks) through the reader's handle, chunk by
// chunk: damage becomes zeros, recorded and said once.
void EwfInput::Decode(Reader& reader, int64_t offset, uint8_t* out, int64_t want)
{
    libewf_error_t* error = nullptr;
    std::vector<MediaRange> failed;
    const int64_t step = chunkSize > 0 ? chunkSize : 32768;
    for (int64_t at = offset; at < offset + want;) {
        const int64_t pieceEnd = std::min(offset + want, (at / step + 1) * step);
        const size_t piece = static_cast<size_t>(pieceEnd - at);
        uint8_t* target = out + (at - offset);
        if (chunkSize > 0 && chunkSize <= kBlockBytes && at % step == 0 && Inflate(reader, at, target, pieceEnd - at)) {
            at = pieceEnd;
            continue;
        }
        // A chunk that fails outright rather than by checksum becomes zeros.
        if (libewf_handle_read_random(reader.ewf, target, piece, at, &error) != static_cast<ssize_t>(piece)) {
            libewf_error_free(&error);
            std::memset(target, 0, piece);
            failed.push_back({at, static_cast<int64_t>(piece)});
        }
        at = pieceEnd;
    }
    const std::vector<MediaRange> checksumErrors = ChecksumErrorsIn(reader, offset, want);
    const std::lock_guard<std::mutex> lock(damageMutex);
    for (const MediaRange& range : failed)
        Record(range.offset, range.length, true);
    for (const MediaRange& range : checksumErrors)
        Record(range.offset, range.length, true);
    SayNewStretches(reader, offset, offset + want);
}

// The engine reads most media twice: the header search's window, then each
// image's bytes from its header on (and the search resumes inside images).
// A plain file gets the second read from the page cache; here it would be
// decompressed again, so the last blocks decoded are kept.
const EwfInput::Block& EwfInput::BlockAt(Reader& reader, int64_t index)
{
    const uint64_t clock = ++reader.clock;
    Block* oldest = &reader.blocks.front();
    for (Block& block : reader.blocks) {
        if (block.index == index) {
            block.used = clock;
            return block;
        }
        if (block.used < oldest->used)
            oldest = &block;
    }
    const int64_t start = index * blockSize;
    const int64_t length = std::min(blockSize, mediaSize - start);
    oldest->bytes.resize(static_cast<size_t>(blockSize));
    Decode(reader, start, oldest->bytes.data(), length);
    oldest->index = index;
    oldest->used = clock;
    return *oldest;
}

int64_t EwfInput::ReadAt(int64_t offset, void* buffer, size_t n)
{
    if (!handle || !handle->opened || offset < 0)
        return -1;
    if (offset >= mediaSize)
        return 0;
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(n), mediaSize - offset);
    auto* out = static_cast<uint8_t*>(buffer);
    Reader& reader = ReaderOfThisThread();
    const std::lock_guard<std::mutex> lock(reader.use);
    for (int64_t at = offset; at < offset + want;) {
        const Block& block = BlockAt(reader, at / blockSize);
        Hash(reader, block);
        const int64_t inBlock = at - block.index * blockSize;
        const int64_t piece = std::min(offset + want - at, blockSize - inBlock);
        std::memcpy(out + (at - offset), block.bytes.data() + inBlock, static_cast<size_t>(piece));
        at += piece;
    }
    return want;
}

std::vector<MediaRange> EwfInput::UnreadableRanges() const
{
    const std::lock_guard<std::mutex> lock(damageMutex);
    return unreadable;
}

}  // namespace salvora
