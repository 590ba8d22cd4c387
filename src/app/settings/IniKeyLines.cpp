/*
 * Walks the reader's lines, remembering the section from each '[' header and returning only the
 * lines that hold an '=', split into key and value.
 */
#include "app/settings/IniKeyLines.h"

#include "app/settings/IniText.h"

namespace quillmark {

std::optional<IniKeyLines::KeyLine> IniKeyLines::next() {
    while (const auto line = reader_.next()) {
        const QByteArrayView whole = text_.sliced(line->start, line->end - line->start);
        if (whole.startsWith('[')) {
            section_ = IniText::section(whole);
            continue;
        }
        if (line->equals < 0) continue;
        // The reader gives the '=' position within the whole text, so it is made relative to this
        // line.
        const qsizetype equals = line->equals - line->start;
        return KeyLine{*line, section_, whole.first(equals).trimmed(), whole.sliced(equals + 1)};
    }
    return std::nullopt;
}

}  // namespace quillmark
