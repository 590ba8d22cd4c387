// Reading appcast feeds as publishers write them, and refusing the ones that could do harm.
#include "platform/updater/AppcastParser.h"

#include <gtest/gtest.h>

namespace quillmark::testing {
namespace {

// Wraps the given item markup in a minimal RSS 2.0 channel that declares the sparkle and dc
// namespaces, so each test writes only its items. An empty argument gives a well-formed channel
// with no items, which the refusal test expects to parse without error.
QByteArray feedWithItems(const QByteArray& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <channel>
    <title>Quillmark</title>
    <link>https://example.com/appcast.xml</link>
)" + items +
           R"(
  </channel>
</rss>)";
}

// One item carrying every element the parser reads. The expectations show several things:
// displayVersion() gives the shortVersionString rather than the build number, an empty
// criticalUpdate element with only a version attribute still sets criticalUpdate, and the
// enclosure length arrives as a number.
TEST(AppcastParserTest, ReadsEveryFieldOfALinuxItem) {
    const auto result = AppcastParser::parse(feedWithItems(R"(
    <item>
      <title>Version 1.2</title>
      <pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>
      <link>https://example.com/1.2</link>
      <sparkle:version>120</sparkle:version>
      <sparkle:shortVersionString>1.2</sparkle:shortVersionString>
      <sparkle:releaseNotesLink>https://example.com/notes/1.2.html</sparkle:releaseNotesLink>
      <sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>
      <sparkle:criticalUpdate sparkle:version="110"></sparkle:criticalUpdate>
      <enclosure url="https://example.com/quillmark_1.2_amd64.deb" length="123456" type="application/vnd.debian.binary-package"
                 sparkle:edSignature="c2lnbmF0dXJl" sparkle:os="linux"/>
    </item>)"));
    // The message streams *result.error only when the assertion fails, that is, when the optional
    // holds a message, so the dereference never reaches an empty optional.
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.items.size(), 1u);
    const AppcastItem& item = result.items[0];
    EXPECT_EQ(item.title, "Version 1.2");
    EXPECT_EQ(item.pubDate, "Tue, 01 Dec 2026 10:00:00 +0000");
    EXPECT_EQ(item.link, "https://example.com/1.2");
    EXPECT_EQ(item.version, "120");
    EXPECT_EQ(item.displayVersion(), "1.2");
    EXPECT_EQ(item.releaseNotesLink, "https://example.com/notes/1.2.html");
    EXPECT_EQ(item.minimumSystemVersion, "12.0");
    EXPECT_TRUE(item.criticalUpdate);
    EXPECT_FALSE(item.informationalUpdate);
    EXPECT_EQ(item.enclosure.url, "https://example.com/quillmark_1.2_amd64.deb");
    EXPECT_EQ(item.enclosure.length, 123456);
    EXPECT_EQ(item.enclosure.type, "application/vnd.debian.binary-package");
    EXPECT_EQ(item.enclosure.edSignature, "c2lnbmF0dXJl");
}

// Of five items only the last survives, and its version is "6". An enclosure for another system,
// an enclosure with no sparkle:os at all, and an item with no enclosure are all dropped rather
// than treated as Linux.
TEST(AppcastParserTest, KeepsOnlyItemsForLinux) {
    const auto result = AppcastParser::parse(feedWithItems(R"(
    <item><sparkle:version>2</sparkle:version><enclosure url="https://e.com/a.dmg" length="1" sparkle:os="macos"/></item>
    <item><sparkle:version>3</sparkle:version><enclosure url="https://e.com/b.zip" length="1"/></item>
    <item><sparkle:version>4</sparkle:version><enclosure url="https://e.com/c.exe" length="1" sparkle:os="windows"/></item>
    <item><sparkle:version>5</sparkle:version></item>
    <item><sparkle:version>6</sparkle:version><enclosure url="https://e.com/d.AppImage" length="1" sparkle:os="linux"/></item>)"));
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].version, "6");
}

// The item has no sparkle:version or shortVersionString elements of its own. Older feeds carry
// them as enclosure attributes, and the parser must read them from there. A length that is not a
// number leaves enclosure.length empty instead of failing the feed. With no <link> in the item,
// informationLink() is expected to give the enclosure URL.
TEST(AppcastParserTest, ReadsVersionsFromTheEnclosureOfOlderFeedsAndInformationalItems) {
    const auto result = AppcastParser::parse(feedWithItems(R"(
    <item>
      <sparkle:informationalUpdate><sparkle:belowVersion>7</sparkle:belowVersion></sparkle:informationalUpdate>
      <enclosure url="https://e.com/x.deb" length="not a number" sparkle:version="7" sparkle:shortVersionString="0.7"
                 sparkle:os="linux"/>
    </item>)"));
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].version, "7");
    EXPECT_EQ(result.items[0].displayVersion(), "0.7");
    EXPECT_TRUE(result.items[0].informationalUpdate);
    EXPECT_FALSE(result.items[0].enclosure.length);
    EXPECT_EQ(result.items[0].informationLink(), "https://e.com/x.deb");
}

// Every malformed feed must give an error and an empty item list, never a partial list of what was
// read before the fault.
TEST(AppcastParserTest, RefusesDocumentTypesOversizedAndBrokenFeeds) {
    // An internal DTD whose entities expand into one another; the parser is expected to refuse the
    // DOCTYPE itself rather than expand &b; into the title.
    const QByteArray entityBomb = R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<rss version="2.0"><channel><item><title>&b;</title></item></channel></rss>)";
    // The comment's payload alone is maxFeedBytes long, so with the channel around it the feed is
    // strictly over the limit, whatever that limit is.
    const QByteArray oversized = feedWithItems("<!--" + QByteArray(AppcastParser::maxFeedBytes, 'x') + "-->");
    const struct {
        const char* name;
        QByteArray feed;
    } table[] = {
        {"document type", entityBomb},
        {"larger than 1 MiB", oversized},
        {"not XML", "this is not a feed"},
        {"cut off", feedWithItems("<item><title>half").left(200)},
        {"another root", "<html><body/></html>"},
        {"empty", ""},
    };
    // Structured bindings give each row's name, so a failure says which feed was wrongly accepted.
    for (const auto& [name, feed] : table) {
        const auto result = AppcastParser::parse(feed);
        EXPECT_TRUE(result.error) << name;
        EXPECT_TRUE(result.items.empty()) << name;
    }
    // Guards the other side: the root, size and syntax checks must not reject a well-formed feed
    // that simply offers nothing.
    EXPECT_FALSE(AppcastParser::parse(feedWithItems("")).error) << "a feed with no items is valid";
}

// An item whose title holds `depth` elements, each inside the one before; `closed` closes them all.
QByteArray nestedTitle(int depth, bool closed = true) {
    // For depth 2 this builds "Version <b><b>1.2</b></b>"; the test expects the title "Version
    // 1.2", so text is gathered through nested markup.
    QByteArray title = "Version " + QByteArray("<b>").repeated(depth) + "1.2";
    if (closed) title += QByteArray("</b>").repeated(depth);
    // A version and a Linux enclosure keep the item through filtering, so its title can be
    // checked.
    return "<item><title>" + title + "</title><sparkle:version>2</sparkle:version>"
           "<enclosure url=\"https://e.com/q.deb\" length=\"1\" sparkle:os=\"linux\"/></item>";
}

// rss, channel, item and title come before what the title holds.
constexpr int kTitleDepth = 4;

// rss, channel, item and title take four levels. Adding maxDepth − 4 nested <b> elements therefore
// puts the innermost exactly at maxDepth, which must still parse. One more level must fail with
// the depth message.
TEST(AppcastParserTest, ReadsTextInsideElementsAndRefusesFeedsNestedDeeperThanAnyFeed) {
    const auto atLimit = AppcastParser::parse(feedWithItems(nestedTitle(AppcastParser::maxDepth - kTitleDepth)));
    ASSERT_FALSE(atLimit.error) << *atLimit.error;
    ASSERT_EQ(atLimit.items.size(), 1u);
    EXPECT_EQ(atLimit.items[0].title, "Version 1.2");

    // As many open elements as fit in the largest feed read: Qt's own reading of a title calls itself
    // once for each and ran out of stack.
    QByteArray filled = feedWithItems("<item><title>");
    // 7 is the length of "<title>". Truncating there drops the closing tags, so the rest of the
    // size budget goes to open elements only.
    filled.truncate(filled.lastIndexOf("<title>") + 7);
    // Each "<b>" is 3 bytes, and integer division fills the bytes left up to maxFeedBytes with as
    // many as fit. At most 2 bytes are left unused, which the last two checks confirm.
    filled += QByteArray("<b>").repeated((AppcastParser::maxFeedBytes - filled.size()) / 3);
    const struct {
        const char* name;
        QByteArray feed;
    } table[] = {
        {"one level more in a title", feedWithItems(nestedTitle(AppcastParser::maxDepth - kTitleDepth + 1))},
        {"deeper still in an element no one reads",
         feedWithItems("<item><description>" + QByteArray("<p>").repeated(AppcastParser::maxDepth) +
                       QByteArray("</p>").repeated(AppcastParser::maxDepth) + "</description></item>")},
        {"a megabyte of open elements in a title", filled},
    };
    // Each case must fail with the depth message specifically, not a size or syntax error, and
    // must yield no items.
    for (const auto& [name, feed] : table) {
        const auto result = AppcastParser::parse(feed);
        // value_or supplies a readable text, so a missing error fails the find below with a
        // message instead of dereferencing an empty optional.
        const std::string error = result.error.value_or("no error");
        EXPECT_NE(error.find("nests elements deeper than"), std::string::npos) << name << ": " << error;
        EXPECT_TRUE(result.items.empty()) << name;
    }
    // The filled feed must stay within maxFeedBytes, so that it is refused for its depth and not
    // its size.
    EXPECT_LE(filled.size(), AppcastParser::maxFeedBytes);
    // It also exceeds maxFeedBytes − 3, showing the budget really was used up to within one "<b>".
    EXPECT_GT(filled.size(), AppcastParser::maxFeedBytes - 3);
}

}  // namespace
}  // namespace quillmark::testing
