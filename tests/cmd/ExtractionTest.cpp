// What a run finds and writes: header types, header skipping, complete-only,
// and segmented inputs read forwards and in reverse. Every output file is
// compared byte for byte with the image it came from.

#include <gtest/gtest.h>

#include "CmdTestSupport.h"
#include "Containers.h"
#include "FileBytes.h"
#include "OutputCheck.h"
#include "ProgramRun.h"
#include "TempFolder.h"

namespace salvora {

namespace {

using Outputs = std::vector<std::pair<std::string, std::string>>;

std::string OutputName(int number)
{
    char name[32];
    snprintf(name, sizeof name, "out%05d.jpg", number);
    return name;
}

Outputs Numbered(const std::vector<std::string>& images)
{
    Outputs outputs;
    for (size_t i = 0; i < images.size(); ++i)
        outputs.emplace_back(OutputName(static_cast<int>(i) + 1), images[i]);
    return outputs;
}

// The thumbnail inside the EXIF fixture: its own FF D8 ... FF D9.
std::string Thumbnail(const std::string& exif)
{
    const size_t start = exif.find("\xFF\xD8", 2);
    return exif.substr(start, exif.find("\xFF\xD9", start) + 2 - start);
}

// Runs the program on input in the folder and checks it left the input alone.
ProgramResult RunOn(const TempFolder& folder, const std::string& input, std::vector<std::string> args)
{
    folder.Write("in.bin", input);
    args.push_back("in.bin");
    args.push_back("out.jpg");
    ProgramResult result = RunSalvoracmd(args, folder.Path());
    EXPECT_TRUE(SameBytes(folder.Read("in.bin"), input)) << "the input was changed";
    return result;
}

// --- Header types and header skipping ----------------------------------------

// Five images, headers straddling a 4096-byte block, aligned and unaligned:
// JFIF, EXIF (with a JFIF thumbnail inside), no APP0 at all, progressive JFIF.
struct Mixed {
    std::string baseline = ReadFixture("baseline.jpg");
    std::string exif = ReadFixture("exif_thumbnail.jpg");
    std::string thumbnail = Thumbnail(exif);
    std::string bare = WithoutApp0(ReadFixture("restart.jpg"));
    std::string progressive = ReadFixture("progressive.jpg");
    std::string container = Container()
                                .At(4094, baseline)
                                .At(9001, exif)
                                .At(16384, bare)
                                .Zeros(5000)
                                .At(24577, progressive)
                                .Filler(3333)
                                .Bytes();
};

struct TypeCase {
    const char* name;
    std::vector<std::string> args;
    int headers;
    std::vector<std::string Mixed::*> images;  ///< written, in order
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class HeaderTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(HeaderTypeTest, WritesTheImagesOfTheChosenHeaders)
{
    const Mixed mixed;
    TempFolder folder;
    const ProgramResult r = RunOn(folder, mixed.container, GetParam().args);
    std::vector<std::string> images;
    for (auto image : GetParam().images)
        images.push_back(mixed.*image);
    const int files = static_cast<int>(images.size());
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(DotsThen(r.out, SummaryOutput(GetParam().headers, files, files))) << r.out;
    ExpectFiles(folder, {"in.bin"}, Numbered(images));
}

const std::vector<std::string Mixed::*> kAll{&Mixed::baseline, &Mixed::exif, &Mixed::thumbnail, &Mixed::bare,
                                             &Mixed::progressive};

INSTANTIATE_TEST_SUITE_P(
    Switches, HeaderTypeTest,
    testing::Values(
        TypeCase{"AnyByDefault", {}, 5, kAll},
        TypeCase{"AnyGiven", {"-j", "0"}, 5, kAll},
        TypeCase{"JfifOnly", {"-j", "1"}, 3, {&Mixed::baseline, &Mixed::thumbnail, &Mixed::progressive}},
        TypeCase{"ExifOnly", {"--jpeg-type=2"}, 1, {&Mixed::exif}},
        TypeCase{"TypeThreeIgnored", {"-j", "3"}, 5, kAll},
        TypeCase{"NegativeTypeIgnored", {"-j", "-1"}, 5, kAll},
        // 4294967297 would read as 1 if cut to 32 bits; it is not 1, so it is ignored.
        TypeCase{"HugeTypeIgnored", {"-j", "4294967297"}, 5, kAll},
        TypeCase{"LastTypeGivenWins", {"-j", "1", "-j", "2"}, 1, {&Mixed::exif}},
        TypeCase{"SegmentOptionsNeedSegmented", {"-b", "0", "-g", "99999", "-r"}, 5, kAll},
        TypeCase{"SkipFirstHeader", {"-h1"}, 5,
                 {&Mixed::exif, &Mixed::thumbnail, &Mixed::bare, &Mixed::progressive}},
        TypeCase{"SkipEverySecondHeader", {"--headerskip2"}, 5,
                 {&Mixed::baseline, &Mixed::thumbnail, &Mixed::progressive}},
        TypeCase{"SkipBothCombined", {"-h1h2"}, 5, {&Mixed::thumbnail, &Mixed::progressive}},
        TypeCase{"SkipWithJfifOnly", {"-h1", "-j", "1"}, 3, {&Mixed::thumbnail, &Mixed::progressive}}),
    [](const testing::TestParamInfo<TypeCase>& paramInfo) { return paramInfo.param.name; });

// --- Complete files only ------------------------------------------------------

// A baseline image whose frame header claims 0-bit samples: its markers are
// all in place, so it ends properly, but it does not decode.
std::string Undecodable()
{
    std::string jpeg = ReadFixture("baseline.jpg");
    jpeg[jpeg.find("\xFF\xC0") + 4] = '\0';
    return jpeg;
}

struct Damaged {
    std::string progressive = ReadFixture("progressive.jpg");
    std::string broken = Undecodable();
    std::string exif = ReadFixture("exif_thumbnail.jpg");
    std::string cutOff = ReadFixture("restart.jpg").substr(0, 1000);  // the input ends inside it
    std::string container =
        Container().At(1000, progressive).At(5000, broken).At(9000, exif).At(14000, cutOff).Bytes();
};

TEST(CompleteOnly, KeepsEveryImageWithoutTheSwitch)
{
    const Damaged d;
    TempFolder folder;
    const ProgramResult r = RunOn(folder, d.container, {});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_TRUE(DotsThen(r.out, SummaryOutput(5, 5, 4))) << r.out;
    ExpectFiles(folder, {"in.bin"}, Numbered({d.progressive, d.broken, d.exif, Thumbnail(d.exif), d.cutOff}));
}

TEST(CompleteOnly, KeepsOnlyWholeDecodableImagesNumberedWithoutGaps)
{
    const Damaged d;
    TempFolder folder;
    const ProgramResult r = RunOn(folder, d.container, {"--complete"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");  // a failed decode prints nothing
    EXPECT_TRUE(DotsThen(r.out, SummaryOutput(5, 3, 3))) << r.out;
    ExpectFiles(folder, {"in.bin"}, Numbered({d.progressive, d.exif, Thumbnail(d.exif)}));
}

// --- Segmented input ----------------------------------------------------------

struct SegmentCase {
    const char* name;
    const char* fixture;
    size_t page;
    size_t trailer;
    bool reverse;
};

void PrintTo(const SegmentCase& c, std::ostream* os) { *os << c.name; }

class SegmentedTest : public testing::TestWithParam<SegmentCase> {};

std::vector<std::string> SegmentArgs(const SegmentCase& c)
{
    std::vector<std::string> args{"-s", "-b", std::to_string(c.page), "-g", std::to_string(c.trailer)};
    if (c.reverse)
        args.push_back("-r");
    return args;
}

TEST_P(SegmentedTest, JoinsThePagesAndDropsTheirTrailers)
{
    const SegmentCase& c = GetParam();
    const std::string image = ReadFixture(c.fixture);
    const std::string input =
        Container().Filler(3000).Put(Paged(image, c.page, c.trailer, c.reverse)).Filler(2000).Bytes();
    TempFolder folder;
    const ProgramResult r = RunOn(folder, input, SegmentArgs(c));
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(DotsThen(r.out, SummaryOutput(1, 1, 1))) << r.out;
    ExpectFiles(folder, {"in.bin"}, Numbered({image}));
}

TEST_P(SegmentedTest, ReadAsOnePlainStreamTheImageComesOutWrong)
{
    const SegmentCase& c = GetParam();
    const std::string image = ReadFixture(c.fixture);
    const std::string input =
        Container().Filler(3000).Put(Paged(image, c.page, c.trailer, c.reverse)).Filler(2000).Bytes();
    TempFolder folder;
    const ProgramResult r = RunOn(folder, input, {"-q"});
    EXPECT_EQ(r.exitStatus, 0);
    // The header is still found: an image is written, only not the right one.
    ASSERT_TRUE(folder.Has(OutputName(1))) << r.out << r.err;
    EXPECT_NE(folder.Read(OutputName(1)), image);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SegmentedTest,
    testing::Values(SegmentCase{"DatabasePagesForwards", "restart_stuffed.jpg", 8192, 152, false},
                    SegmentCase{"DatabasePagesReversed", "restart_stuffed.jpg", 8192, 152, true},
                    SegmentCase{"SmallPagesForwards", "restart.jpg", 512, 40, false},
                    SegmentCase{"SmallPagesReversed", "progressive.jpg", 512, 40, true}),
    [](const testing::TestParamInfo<SegmentCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace

}  // namespace salvora
