/*
 * Sorts a database's pages by use: the schema's tree on page 1 gives the roots of the other trees,
 * those are walked next, and the freelist comes last. The walks mark the pages they take in one
 * shared page map and pass over pages already marked, so their order decides who gets a page that
 * two structures claim. Bad pages and rows are reported to WalkProblems and left out, while an
 * unusable header or a cancellation makes the whole call return false.
 */
#include "SqliteLayout.h"

#include <wx/log.h>

#include "SqlitePage.h"

namespace salvora {

namespace {

// Real trees are a handful of levels deep even with billions of rows;
// anything deeper is a loop the page marks did not catch or a forged tree.
constexpr int kMaxDepth = 40;
constexpr int kMaxProblems = 100;

// A tree still to be walked; table says which kind its pages must be, and a page of the other kind
// is reported and not followed.
struct TreeRoot {
    uint32_t page;
    bool table;
};

// Reads one small value of a schema record (type, name, root page).
bool ReadValue(PayloadCursor& cursor, const RecordColumn& column, std::vector<uint8_t>& into)
{
    // The length comes from the file, so it is bounded before the buffer is sized by it.
    if (column.length > 4096 || !cursor.SeekTo(column.offset))
        return false;
    into.resize(static_cast<size_t>(column.length));
    return cursor.Read(into.data(), into.size());
}

// Makes one pass over one database and adds to the layout it is given. The geometry must be filled
// and the page map reset beforehand, as both are used from the first page on.
class LayoutWalk {
public:
    LayoutWalk(InputSource& input_, SqliteLayout& layout_, WalkProblems& problems_,
               const std::function<bool()>& cancelled_)
        : input(input_), layout(layout_), g(layout_.geometry), problems(problems_), cancelled(cancelled_)
    {
    }

    // Trees go before the freelist, so a page that both claim stays a tree page and the freelist
    // entry is the one reported. The last cancelled() is needed because WalkTree and WalkFreelist
    // end early without telling.
    bool Run()
    {
        std::vector<TreeRoot> roots;
        WalkTree(TreeRoot{1, true}, &roots);
        for (const TreeRoot& root : roots) {
            if (cancelled())
                return false;
            WalkTree(root, nullptr);
        }
        WalkFreelist();
        return !cancelled();
    }

private:
    // Depth first, left to right, so leaves come in key order.
    void WalkTree(TreeRoot root, std::vector<TreeRoot>* schemaRoots)
    {
        struct Step {
            uint32_t page;
            int depth;
        };
        std::vector<Step> stack{{root.page, 0}};
        while (!stack.empty()) {
            const Step step = stack.back();
            stack.pop_back();
            // The count runs on across trees, so many small trees also add up to the next
            // question.
            if (++visits % 256 == 0 && cancelled())
                return;
            // The range is checked first because the number indexes the page map below.
            if (!g.InRange(step.page)) {
                problems.Add(wxString::Format("a tree points at page %u, outside the database", step.page));
                continue;
            }
            if (step.depth > kMaxDepth) {
                problems.Add(wxString::Format("the tree of page %u is deeper than %d levels", root.page, kMaxDepth));
                continue;
            }
            if (layout.map.use[step.page] != PageUse::Unknown) {
                problems.Add(wxString::Format("page %u is reached twice (a tree loops or shares it)", step.page));
                continue;
            }
            if (!ReadPage(input, g, step.page, page)) {
                problems.Add(wxString::Format("page %u cannot be read", step.page));
                continue;
            }
            BtreePage bp;
            wxString why;
            if (!ParseBtreePage(page.data(), step.page, g, bp, why)) {
                problems.Add(why);
                continue;
            }
            if (bp.IsTable() != root.table) {
                problems.Add(wxString::Format("page %u is of another kind of tree than its root %u", step.page,
                                              root.page));
                continue;
            }
            // Marked only after it parsed and matched the root's kind, so a page rejected above
            // stays Unknown and the freelist can still take it.
            layout.map.use[step.page] = PageUse::Btree;
            if (root.table)
                layout.tablePages.push_back(step.page);
            if (!bp.IsLeaf()) {
                // The stack gives back the last push first, so the rightmost child goes in before
                // the others and the cells go in backwards. With children 5, 7, 9 and right child
                // 12 the pushes are 12, 9, 7, 5, and page 5 is visited first.
                stack.push_back(Step{bp.rightChild, step.depth + 1});
                for (uint32_t i = bp.cells; i-- > 0;) {
                    // Interior cells of both tree kinds begin with the four-byte number of their
                    // left child, so only those four bytes must fit.
                    const uint32_t at = CellPointer(page.data(), bp, i);
                    if (at + 4 > g.usable) {
                        problems.Add(wxString::Format("a cell of page %u points outside the page", step.page));
                        continue;
                    }
                    stack.push_back(Step{Get32(page.data() + at), step.depth + 1});
                }
            } else if (bp.type == kLeafTable) {
                layout.tableLeaves.push_back(step.page);
                ClaimLeaf(step.page, bp, schemaRoots);
            }
        }
    }

    // Marks the overflow pages of every live row of a table leaf (and on the
    // schema's leaves, reads the roots of the trees).
    void ClaimLeaf(uint32_t pageNumber, const BtreePage& bp, std::vector<TreeRoot>* schemaRoots)
    {
        const std::vector<uint8_t> leaf = page;  // the walk below reads other pages
        for (uint32_t i = 0; i < bp.cells; ++i) {
            LeafCell cell;
            wxString why;
            if (!ParseTableLeafCell(leaf.data(), CellPointer(leaf.data(), bp, i), g, cell, why)) {
                problems.Add(wxString::Format("page %u: %s", pageNumber, why));
                continue;
            }
            PayloadCursor cursor(input, g, layout.map, ChainMode::Claim);
            // The cursor takes a file offset: with 4096-byte pages, a payload at 200 on page 3
            // starts at 2 * 4096 + 200 = 8392.
            cursor.Start(g.OffsetOf(pageNumber) + cell.localStart, cell.local, cell.firstOverflow, cell.payload);
            if (schemaRoots)
                ReadSchemaRow(cursor, cell, *schemaRoots);
            // Goes on to the payload's end even when the schema reader stopped early, so the rest
            // of the chain is covered too.
            cursor.SkipAll();
            if (!cursor.Broken().empty())
                problems.Add(wxString::Format("row %lld of page %u: %s", static_cast<long long>(cell.rowid),
                                              pageNumber, cursor.Broken()));
        }
    }

    // A schema row: type, name, table name, root page, SQL.
    void ReadSchemaRow(PayloadCursor& cursor, const LeafCell& cell, std::vector<TreeRoot>& roots)
    {
        std::vector<RecordColumn> columns;
        wxString why;
        // The root page is the fourth value, so a shorter record names no tree.
        if (!ReadRecordColumns(cursor, cell.payload, columns, scratch, why) || columns.size() < 4)
            return;
        std::vector<uint8_t> type, root;
        if (!ReadValue(cursor, columns[0], type) || !ReadValue(cursor, columns[3], root))
            return;
        const std::string kind(type.begin(), type.end());
        if ((kind != "table" && kind != "index") || root.empty() || root.size() > 8)
            return;
        uint64_t number = 0;
        // Integers are stored big-endian: the bytes 01 2C give 1 * 256 + 44 = 300. The limit of
        // eight bytes above keeps the shifts within number.
        for (uint8_t b : root)
            number = number << 8 | b;
        if (number == 0 || number > UINT32_MAX)
            return;  // views and virtual tables have no tree
        roots.push_back(TreeRoot{static_cast<uint32_t>(number), kind == "table"});
    }

    // Each trunk holds the next trunk's number, a count and that many leaf page numbers. Trunks
    // are marked as they are taken, so a looping chain ends at the first one met again. A bad
    // trunk ends the walk, since the next number would have come from it; a bad leaf entry is
    // merely left out.
    void WalkFreelist()
    {
        uint32_t trunk = g.freelistTrunk;
        while (trunk != 0) {
            if (cancelled())
                return;
            if (!g.InRange(trunk) || layout.map.use[trunk] != PageUse::Unknown) {
                problems.Add(wxString::Format("the freelist goes on to page %u, %s", trunk,
                                              g.InRange(trunk) ? "which is used elsewhere (or loops)"
                                                               : "outside the database"));
                return;
            }
            if (!ReadPage(input, g, trunk, page)) {
                problems.Add(wxString::Format("freelist page %u cannot be read", trunk));
                return;
            }
            layout.map.use[trunk] = PageUse::FreeTrunk;
            layout.freePages.push_back(trunk);
            uint32_t count = Get32(page.data() + 4);
            // Two four-byte words go to the next trunk and the count: 4096 usable bytes leave 1024
            // - 2 = 1022 entries. Cutting the count to this keeps the reads below inside the page.
            const uint32_t room = g.usable / 4 - 2;
            if (count > room) {
                problems.Add(wxString::Format("freelist page %u lists %u pages, more than it holds", trunk, count));
                count = room;
            }
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t leaf = Get32(page.data() + 8 + 4 * i);
                if (!g.InRange(leaf) || layout.map.use[leaf] != PageUse::Unknown) {
                    problems.Add(wxString::Format("freelist page %u lists page %u, %s", trunk, leaf,
                                                  g.InRange(leaf) ? "which is used elsewhere"
                                                                  : "outside the database"));
                    continue;
                }
                layout.map.use[leaf] = PageUse::FreeLeaf;
                layout.freePages.push_back(leaf);
            }
            // Leaf pages are marked without being read, so the buffer still holds this trunk.
            trunk = Get32(page.data());
        }
    }

    InputSource& input;
    SqliteLayout& layout;
    const SqliteGeometry& g;
    WalkProblems& problems;
    const std::function<bool()>& cancelled;
    // Shared by both walks and overwritten by each ReadPage call, so nothing may point into it
    // across one.
    std::vector<uint8_t> page;
    std::vector<uint8_t> scratch;
    uint64_t visits = 0;
};

}  // namespace

// Counting goes on past the bound, so Count() gives the full number. Problems 1 to 100 are logged,
// the 101st gives the closing line and later ones are silent.
void WalkProblems::Add(const wxString& problem)
{
    ++count;
    if (count <= kMaxProblems)
        wxLogWarning("SQLite database: %s.", problem);
    else if (count == kMaxProblems + 1)
        wxLogWarning("SQLite database: more problems, not listed.");
}

// The number must be at least 1, because page 1 lies at offset 0. The buffer takes the whole page,
// reserved bytes included.
bool ReadPage(InputSource& input, const SqliteGeometry& g, uint32_t number, std::vector<uint8_t>& buffer)
{
    buffer.resize(g.pageSize);
    return input.ReadAt(g.OffsetOf(number), buffer.data(), g.pageSize) == static_cast<int64_t>(g.pageSize);
}

// A cancelled walk also returns false, and the layout then keeps what was found so far.
bool ReadSqliteLayout(InputSource& input, int64_t inputLength, SqliteLayout& layout, WalkProblems& problems,
                      const std::function<bool()>& cancelled)
{
    wxString problem, note;
    if (!ReadSqliteGeometry(input, inputLength, layout.geometry, problem, note)) {
        problems.Add(problem + "; the file is searched as it is");
        return false;
    }
    if (!note.empty())
        problems.Add(note);
    layout.map.Reset(layout.geometry.pageCount);
    return LayoutWalk(input, layout, problems, cancelled).Run();
}

}  // namespace salvora
