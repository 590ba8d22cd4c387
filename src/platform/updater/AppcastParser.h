#pragma once

#include "platform/updater/AppcastItem.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <vector>

namespace quillmark {

// Reads an appcast: RSS 2.0 with the sparkle namespace. Keeps the items whose enclosure is for Linux;
// refuses a feed that declares a document type, is larger than maxFeedBytes or nests elements deeper than
// maxDepth (a real feed nests rss, channel, item, an element and perhaps some markup in it).
class AppcastParser {
public:
    static constexpr qsizetype maxFeedBytes = 1 << 20;
    static constexpr int maxDepth = 32;

    struct Result {
        std::vector<AppcastItem> items;    // in feed order
        std::optional<std::string> error;  // why the feed was refused; no items then
    };

    static Result parse(const QByteArray& feed);

    AppcastParser() = delete;
};

}  // namespace quillmark
