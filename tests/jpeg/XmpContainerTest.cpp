/*
 * Feeds XMP segments built in memory to ReadXmpContainer and checks the items, the micro video
 * length or the refusal it gives back. Good packets come from MotionPhotoXmp, and most refused
 * ones are such a packet with one piece changed, so the refusal points at that change. A segment
 * that declares no container is not found, while one that declares it badly is found but not
 * valid.
 */
#include <gtest/gtest.h>

#include "PhoneFiles.h"
#include "XmpContainer.h"

namespace salvora {

namespace {

// The zero byte that ends the namespace name is added as a char, since a "\0" literal would add
// nothing to the string.
Bytes Segment(const std::string& packet)
{
    const std::string data = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + packet;
    return Bytes(data.begin(), data.end());
}

// Changes the first match only. Text that is not there fails the test instead of quietly passing
// on an unchanged packet as a broken one.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

}  // namespace

TEST(XmpContainer, ReaderTakesWhatPhonesWriteAndRefusesTheRest)
{
    const std::string attributes = MotionPhotoXmp(XmpForm::Attributes, 123456, 789);
    const std::string elements = MotionPhotoXmp(XmpForm::Elements, 123456);
    std::string manyItems = attributes;
    // The new text begins with the text searched for, so each pass finds it again and adds one
    // more item at the front.
    for (int i = 0; i < 16; ++i)
        manyItems = Replaced(manyItems, "<rdf:Seq>",
                             "<rdf:Seq><rdf:li><Container:Item Item:Mime=\"image/jpeg\" Item:Length=\"5\"/></rdf:li>");
    struct Case {
        const char* what;
        Bytes data;
        bool found;
        bool valid;
        const char* problem;
        // Zero for a refused directory as well: one bad item must leave no partial list behind.
        size_t items;
        uint64_t videoLength;
    };
    const Case cases[] = {
        {"items with attributes", Segment(attributes), true, true, "", 3, 123456},
        {"items with elements", Segment(elements), true, true, "", 2, 123456},
        {"micro video", Segment(MotionPhotoXmp(XmpForm::MicroVideo, 4242)), true, true, "", 0, 4242},
        {"an EXIF segment", Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M'}, false, false, "", 0, 0},
        {"XMP declaring nothing", Segment("<x:xmpmeta><rdf:RDF/></x:xmpmeta>"), false, false, "", 0, 0},
        {"not XML", Segment("Container:Directory Item:Length=\"5\""), true, false, "not XML", 0, 0},
        {"directory not closed", Segment(attributes.substr(0, attributes.find("</Container:Directory>"))), true,
         false, "not closed", 0, 0},
        {"length not a number", Segment(Replaced(attributes, "\"123456\"", "\"12x\"")), true, false,
         "not a number", 0, 0},
        {"length of 13 digits", Segment(Replaced(attributes, "\"123456\"", "\"1234567890123\"")), true, false,
         "not a number", 0, 0},
        {"negative length", Segment(Replaced(elements, ">123456<", ">-5<")), true, false, "not a number", 0, 0},
        {"video of no length", Segment(Replaced(attributes, "\"123456\"", "\"0\"")), true, false, "no length", 0,
         0},
        {"item without a type", Segment(Replaced(attributes, "Item:Mime=\"video/mp4\"", "")), true, false,
         "no type", 0, 0},
        {"seventeen items", Segment(manyItems), true, false, "too many items", 0, 0},
        {"only the primary image", Segment("<x:xmpmeta><Container:Directory><rdf:Seq><rdf:li><Container:Item Item:Mime=\"image/jpeg\" "
                 "Item:Semantic=\"Primary\"/></rdf:li></rdf:Seq></Container:Directory></x:xmpmeta>"), true, false,
         "no item after", 0, 0},
        {"micro video offset not a number",
         Segment(Replaced(MotionPhotoXmp(XmpForm::MicroVideo, 4242), "\"4242\"", "\"abc\"")), true, false,
         "not a number", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const XmpContainer x = ReadXmpContainer(c.data.data(), c.data.size());
        EXPECT_EQ(x.found, c.found);
        EXPECT_EQ(x.valid, c.valid);
        EXPECT_NE(x.problem.find(c.problem), std::string::npos) << x.problem;
        EXPECT_EQ(x.items.size(), c.items);
        // With items, the primary image must come first and the video last; a micro video has no
        // items and gives its length in a field of its own.
        if (c.items != 0) {
            EXPECT_EQ(x.items.front().semantic, "Primary");
            EXPECT_EQ(x.items.back().mime, "video/mp4");
            EXPECT_EQ(x.items.back().semantic, "MotionPhoto");
            EXPECT_EQ(x.items.back().length, c.videoLength);
        } else if (c.valid) {
            EXPECT_EQ(x.microVideoLength, c.videoLength);
        }
        // Prefixes of 0, 7, 14 and more bytes cut the segment at many places; the results are
        // dropped, as the reader only has to return.
        for (size_t n = 0; n < c.data.size(); n += 7)
            ReadXmpContainer(c.data.data(), n);
    }
    const XmpContainer x = ReadXmpContainer(Segment(attributes).data(), Segment(attributes).size());
    // Stops on a wrong count, since items[1] is read next; its length is the 789 given to
    // MotionPhotoXmp.
    ASSERT_EQ(x.items.size(), 3u);
    EXPECT_EQ(x.items[1].semantic, "GainMap");
    EXPECT_EQ(x.items[1].length, 789u);
}

}  // namespace salvora
