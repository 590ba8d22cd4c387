/*
 * Reads a Sparkle-style RSS update feed into the items meant for Linux. parse refuses a feed over
 * maxFeedBytes, then runs shapeError as a first pass that rejects a document type or nesting past
 * maxDepth. Only then does it read the feed again: the rss root, its channels, and in each item
 * the plain RSS elements and the Sparkle-namespaced elements and enclosure attributes. Items are
 * kept only when the enclosure's sparkle:os is "linux" and a version was found. Every failure
 * returns no items and one English message.
 */
#include "platform/updater/AppcastParser.h"

#include <QXmlStreamReader>

namespace quillmark {
namespace {

// Sparkle elements and attributes are matched by this namespace URI, not by their prefix, so a
// feed may bind it to any prefix.
const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
// Compared exactly and case-sensitively; an item whose enclosure lacks the os attribute is
// dropped.
const QString kPlatformOS = QStringLiteral("linux");

bool isSparkle(const QXmlStreamReader& reader, QStringView name) {
    return reader.namespaceUri() == kSparkleNamespace && reader.name() == name;
}

// Only an element with no namespace counts; a title bound to some other namespace is ignored.
bool isPlain(const QXmlStreamReader& reader, QStringView name) {
    return reader.namespaceUri().isEmpty() && reader.name() == name;
}

// The element's text with the text of every element inside it. A loop, not Qt's readElementText(), which
// calls itself for each element inside.
std::string text(QXmlStreamReader& reader) {
    QString collected;
    // Starts at depth 1 inside the element and stops after its matching end tag. Example: <title>
    // A <b>B</b> </title> collects " A B " and gives "A B".
    for (int depth = 1; depth > 0 && !reader.atEnd();) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference: collected += reader.text(); break;
        default: break;
        }
    }
    // Leading and trailing whitespace is trimmed; inner whitespace is kept.
    return collected.trimmed().toStdString();
}

// Why a feed is refused before it is read: a document type, whose entities could make a small feed huge
// (feeds have no use for one), or elements nested deeper than any feed nests them. Errors of the XML
// itself are left to the reading.
std::optional<std::string> shapeError(const QByteArray& feed) {
    QXmlStreamReader reader(feed);
    int depth = 0;
    // An XML error makes atEnd() true and ends this pass with no message, so the second reading in
    // parse reports it.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD: return "The update feed declares a document type.";
        case QXmlStreamReader::StartElement:
            // Depth counts open elements, so the root element is depth 1.
            if (++depth > AppcastParser::maxDepth)
                return "The update feed nests elements deeper than " + std::to_string(AppcastParser::maxDepth) +
                       " levels; it is not a feed.";
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    return std::nullopt;
}

// Accepts a decimal count with surrounding whitespace; empty, negative or non-numeric text gives
// nothing.
std::optional<std::int64_t> byteCount(QStringView value) {
    bool ok = false;
    const qlonglong count = value.trimmed().toLongLong(&ok);
    if (!ok || count < 0) return std::nullopt;
    return count;
}

void readEnclosure(QXmlStreamReader& reader, AppcastItem& item) {
    const QXmlStreamAttributes attributes = reader.attributes();
    AppcastItem::Enclosure& enclosure = item.enclosure;
    enclosure.url = attributes.value(QStringLiteral("url")).trimmed().toString().toStdString();
    enclosure.length = byteCount(attributes.value(QStringLiteral("length")));
    enclosure.type = attributes.value(QStringLiteral("type")).toString().toStdString();
    // An attribute absent from the enclosure reads as an empty string.
    enclosure.edSignature =
        attributes.value(kSparkleNamespace, QStringLiteral("edSignature")).trimmed().toString().toStdString();
    enclosure.os = attributes.value(kSparkleNamespace, QStringLiteral("os")).trimmed().toString().toStdString();
    // Older feeds put the versions on the enclosure; an element of the item wins.
    if (item.version.empty())
        item.version =
            attributes.value(kSparkleNamespace, QStringLiteral("version")).trimmed().toString().toStdString();
    if (item.shortVersionString.empty())
        item.shortVersionString = attributes.value(kSparkleNamespace, QStringLiteral("shortVersionString"))
                                      .trimmed()
                                      .toString()
                                      .toStdString();
    // Skips the rest of the enclosure, including any children, so the item's loop resumes after
    // its end tag.
    reader.skipCurrentElement();
}

// Element versions are held apart and applied after the loop, so they win over enclosure
// attributes whichever comes first in the item.
AppcastItem readItem(QXmlStreamReader& reader) {
    AppcastItem item;
    std::string elementVersion;
    std::string elementShortVersion;
    while (reader.readNextStartElement()) {
        if (isPlain(reader, u"title")) item.title = text(reader);
        else if (isPlain(reader, u"pubDate")) item.pubDate = text(reader);
        else if (isPlain(reader, u"link")) item.link = text(reader);
        else if (isPlain(reader, u"enclosure")) readEnclosure(reader, item);
        else if (isSparkle(reader, u"version")) elementVersion = text(reader);
        else if (isSparkle(reader, u"shortVersionString")) elementShortVersion = text(reader);
        else if (isSparkle(reader, u"releaseNotesLink")) item.releaseNotesLink = text(reader);
        else if (isSparkle(reader, u"minimumSystemVersion")) item.minimumSystemVersion = text(reader);
        else if (isSparkle(reader, u"informationalUpdate")) {
            // These flags count by the element's presence alone; its content is ignored.
            item.informationalUpdate = true;
            reader.skipCurrentElement();
        } else if (isSparkle(reader, u"criticalUpdate")) {
            item.criticalUpdate = true;
            reader.skipCurrentElement();
        } else reader.skipCurrentElement();
    }
    if (!elementVersion.empty()) item.version = elementVersion;
    if (!elementShortVersion.empty()) item.shortVersionString = elementShortVersion;
    return item;
}

void readChannel(QXmlStreamReader& reader, std::vector<AppcastItem>& items) {
    while (reader.readNextStartElement()) {
        if (!isPlain(reader, u"item")) {
            reader.skipCurrentElement();
            continue;
        }
        AppcastItem item = readItem(reader);
        if (item.enclosure.os == kPlatformOS.toStdString() && !item.version.empty()) items.push_back(std::move(item));
    }
}

}  // namespace

AppcastParser::Result AppcastParser::parse(const QByteArray& feed) {
    // Checked before any XML is read.
    if (feed.size() > maxFeedBytes) return {{}, "The update feed is larger than 1 MiB."};
    if (auto refused = shapeError(feed)) return {{}, std::move(*refused)};
    QXmlStreamReader reader(feed);
    std::vector<AppcastItem> items;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        // A first element other than an un-namespaced rss refuses the whole feed.
        if (sawRoot || !isPlain(reader, u"rss")) return {{}, "The update feed is not an RSS document."};
        sawRoot = true;
        while (reader.readNextStartElement()) {
            if (isPlain(reader, u"channel")) readChannel(reader, items);
            else reader.skipCurrentElement();
        }
    }
    // Checked after the loop, so an error met inside a channel or item discards the items already
    // read.
    if (reader.hasError()) return {{}, "The update feed is not valid XML: " + reader.errorString().toStdString() + "."};
    // Reached only when the reading ended without error and without any start element.
    if (!sawRoot) return {{}, "The update feed is empty."};
    return {std::move(items), std::nullopt};
}

}  // namespace quillmark
