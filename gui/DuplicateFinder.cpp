/*
 * Finds files with equal content while reading as little as it can. SameLengthItems picks the
 * items whose length occurs more than once, and FindDuplicates sorts its candidates into groups of
 * equal length and settles each group by itself. A group with a SHA-256 for every member needs no
 * file access; otherwise Digest narrows the choice and SameBytes has the last word.
 */
#include "DuplicateFinder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

namespace salvora {

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

File OpenFile(const std::string& path)
{
    return File(std::fopen(path.c_str(), "rb"), &std::fclose);
}

// A 64-bit FNV-1a digest of the file's bytes, or false when it cannot be read
// to the length expected.
bool Digest(const std::string& path, uint64_t length, uint64_t& digest)
{
    File file = OpenFile(path);
    if (!file)
        return false;
    std::vector<unsigned char> buffer(1 << 16);
    uint64_t h = 14695981039346656037ull, total = 0;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        for (size_t i = 0; i < got; ++i)
            h = (h ^ buffer[i]) * 1099511628211ull;
        total += got;
        if (got < buffer.size())
            break;
    }
    digest = h;
    // A file that has grown or shrunk since its length was recorded is refused, as is one with a
    // read error.
    return !std::ferror(file.get()) && total == length;
}

bool SameBytes(const std::string& a, const std::string& b)
{
    File fa = OpenFile(a), fb = OpenFile(b);
    if (!fa || !fb)
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        const size_t ga = std::fread(ba.data(), 1, ba.size(), fa.get());
        const size_t gb = std::fread(bb.data(), 1, bb.size(), fb.get());
        if (ga != gb || !std::equal(ba.begin(), ba.begin() + std::ptrdiff_t(ga), bb.begin()))
            return false;
        // A short read with equal counts means both files ended together, unless a read error cut
        // them off, which must not pass for equality.
        if (ga < ba.size())
            return !std::ferror(fa.get()) && !std::ferror(fb.get());
    }
}

}  // namespace

std::vector<size_t> SameLengthItems(const std::vector<uint64_t>& lengths)
{
    std::unordered_map<uint64_t, size_t> count;
    for (uint64_t length : lengths)
        ++count[length];
    std::vector<size_t> items;
    // Lengths {5, 7, 5} give items 0 and 2.
    for (size_t item = 0; item < lengths.size(); ++item)
        if (count[lengths[item]] > 1)
            items.push_back(item);
    return items;
}

std::vector<std::pair<size_t, int>> FindDuplicates(std::vector<DuplicateCandidate> candidates,
                                                   const std::atomic<bool>& stop)
{
    // Numbers ascend within a length, so the first image met with some content is the one its
    // later copies are reported against.
    std::sort(candidates.begin(), candidates.end(), [](const DuplicateCandidate& a, const DuplicateCandidate& b) {
        return a.length != b.length ? a.length < b.length : a.number < b.number;
    });
    std::vector<std::pair<size_t, int>> found;
    for (size_t first = 0; first < candidates.size() && !stop;) {
        size_t end = first;
        bool allHashed = true;
        while (end < candidates.size() && candidates[end].length == candidates[first].length) {
            allHashed = allHashed && !candidates[end].sha256.empty();
            ++end;
        }
        // One missing SHA-256 sends the whole group to the reading branch, as that image could not
        // be matched against the others' hashes.
        if (allHashed) {
            std::map<std::string, int> earliest;
            for (size_t i = first; i < end; ++i) {
                // An existing entry is left alone: numbers 3, 5 and 8 with one hash give 5 and 8,
                // both paired with 3.
                const auto [at, added] = earliest.emplace(candidates[i].sha256, candidates[i].number);
                if (!added)
                    found.emplace_back(candidates[i].item, at->second);
            }
        } else {
            // The earlier images met, by digest: the first of each distinct content.
            std::multimap<uint64_t, size_t> seen;
            for (size_t i = first; i < end && !stop; ++i) {
                uint64_t digest = 0;
                if (!Digest(candidates[i].path, candidates[i].length, digest))
                    continue;
                bool same = false;
                // Different contents can share a digest, so each entry is compared byte for byte
                // until one matches.
                const auto range = seen.equal_range(digest);
                for (auto it = range.first; it != range.second && !same; ++it)
                    if (SameBytes(candidates[it->second].path, candidates[i].path)) {
                        found.emplace_back(candidates[i].item, candidates[it->second].number);
                        same = true;
                    }
                if (!same)
                    seen.emplace(digest, i);
            }
        }
        first = end;
    }
    return found;
}

}  // namespace salvora
