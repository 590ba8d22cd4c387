/*
 * Tests ScreenedIniFormat against QSettings::IniFormat as the reference. Reads put the same bytes
 * through both formats and compare the decoded key-value maps. Writes put the same map through
 * both and compare the bytes. Fuzz seeds are screened by SettingsFileScreen before either reader
 * sees them, so both read only what the program would hand to QSettings.
 */
#include "app/settings/ScreenedIniFormat.h"

#include "app/settings/SettingsFileScreen.h"
#include "log/SystemLog.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace quillmark {
namespace {

// What QSettings reads from `text` in `format`, key by key, from a file of its own: QSettings caches
// files by path, whatever their format.
QSettings::SettingsMap readThrough(QSettings::Format format, const QByteArray& text) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // The file is closed before QSettings opens the path, so every byte has reached the disk.
    file.close();
    QSettings settings(path, format);
    QSettings::SettingsMap map;
    // Calling value() for every key makes QSettings decode each value now, while the temporary
    // file still exists, so any difference in decoding shows up in the returned map.
    for (const QString& key : settings.allKeys()) map.insert(key, settings.value(key));
    return map;
}

QSettings::SettingsMap readByQt(const QByteArray& text) { return readThrough(QSettings::IniFormat, text); }
QSettings::SettingsMap readByFormat(const QByteArray& text) {
    return readThrough(ScreenedIniFormat::format(), text);
}

QByteArray writtenByQt(const QSettings::SettingsMap& map) {
    QTemporaryDir dir;
    const QString path = dir.filePath("qt.ini");
    {
        // The inner scope destroys this QSettings before the file is read; its destructor writes
        // the pending values, so without the scope the read could find nothing.
        QSettings settings(path, QSettings::IniFormat);
        for (auto entry = map.begin(); entry != map.end(); ++entry) settings.setValue(entry.key(), entry.value());
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray writtenByFormat(const QSettings::SettingsMap& map) {
    // This writes straight into memory, so no file or QSettings cache is involved. A failed write
    // is reported, but whatever bytes were produced are still returned.
    QBuffer buffer;
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly));
    EXPECT_TRUE(ScreenedIniFormat::write(buffer, map));
    return buffer.data();
}

// Files with nothing to screen read as QSettings::IniFormat reads them, key for key and kind for kind:
// the settings' own kinds, foreign forms, and the syntax's corners.
TEST(ScreenedIniFormatTest, ReadsAFileAsQSettingsDoes) {
    // The files cover the store's own kinds, typed forms including a malformed @Rect, a byte-order
    // mark, comments, repeated and differently cased sections, escaped and quoted keys, line
    // continuations under several line-ending styles, bytes that are not valid UTF-8, and empty or
    // slash-bearing keys.
    const QByteArray files[] = {
        "[General]\nQuillmark.n=-2.25\nQuillmark.b=true\nQuillmark.s=dark\n"
        "Quillmark.d=@ByteArray({\\\"a\\\":1}\\0\\xff)\nQuillmark.at=\"@@odd, with comma\"\n",
        "[General]\nlist=a, b ,\"c, d\"\nmixed=1, @Variant(\\0\\0\\0\\x6@\\x4\\0\\0\\0\\0\\0\\0)\nempty=\nnone=@Invalid()\n"
        "bytes=@ByteArray(a, b)\nr=@Rect(1 2 3 4)\nbadRect=@Rect(1 2)\nz=@Size(5 6)\np=@Point(-7 8)\n"
        "t=@Variant(\\0\\0\\0\\x1\\x1)\nstr=@String(\\0\\x31\\x32)\nat=@@x\nat2=@x\n",
        "\xef\xbb\xbf; a comment\n[Plugin]\nx = 1 ; trailing comment\nsub\\key=2\n%41%U00e9=3\n\"quoted=key\"=4\n"
        "[general]\ng=5\n[%General]\nh=6\n[Plugin]\nx=again\n",
        "[General]\na\\b=from General\n[a]\nb=from a\n",
        "k=\"two\nlines\"\ncontinued=a\\\nb\r\ncr=1\rlf=2\n\n tab\t=\tv \t\nesc=\\a\\b\\f\\n\\r\\t\\v\\?\\'\\z\\x4142\\101\n",
        "utf8=Caf\xc3\xa9 \xe2\x82\xac\ncut=\xc3\\n\xa9\nno equals line\n[unclosed\nafter=1\n",
        "=empty key\n[a]\n/b=1\nc/=2\nd//e=3\n",
    };
    for (const QByteArray& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(readByFormat(file), readByQt(file));
    }
}

// The committed fuzz seeds, once screened (QSettings would decode what the screen takes out).
TEST(ScreenedIniFormatTest, ReadsEverySeedOfTheSettingsFileAsQSettingsDoesOnceScreened) {
    // The corpus location comes from the environment, so an unset variable or an empty corpus
    // fails the test instead of passing it vacuously.
    const char* source = std::getenv("QUILLMARK_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const QDir seeds(QString::fromLocal8Bit(source) + "/fuzz/corpus/SettingsFile");
    const QStringList names = seeds.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    // The empty sink keeps the screen's log lines about removed keys out of the test output.
    const SystemLog::Capture quiet([](std::string_view) {});
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(seeds.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Only the screened text is compared; the list of dropped keys is not checked here.
        const QByteArray screened = SettingsFileScreen::screen(file.readAll()).text;
        EXPECT_EQ(readByFormat(screened), readByQt(screened));
    }
}

// What QSettings::IniFormat writes, byte for byte: sections, escaped keys, quoted and escaped texts,
// bytes, lists and the forms Qt writes for numbers, Booleans and geometry.
TEST(ScreenedIniFormatTest, WritesAFileAsQSettingsDoes) {
    // The values stress escaping: NaN, blanks at both ends, control characters, an embedded NUL, a
    // character outside the BMP, an empty string beside an invalid variant, an empty list, nested
    // group keys, a lowercase general group and a key holding spaces, % and =.
    QSettings::SettingsMap map;
    map.insert("Quillmark.n", -2.25);
    map.insert("Quillmark.nan", std::numeric_limits<double>::quiet_NaN());
    map.insert("Quillmark.b", true);
    map.insert("Quillmark.i", 42);
    map.insert("Quillmark.s", QString("dark"));
    map.insert("Quillmark.at", QString("@odd, with comma"));
    map.insert("Quillmark.blank", QString(" lead and trail "));
    map.insert("Quillmark.controls", QString::fromUtf8("a\tb\nc\"d\\e\x01" "1\x7f"));
    map.insert("Quillmark.nul", QString::fromUtf16(u"x\0" "1y", 4));
    map.insert("Quillmark.unicode", QString::fromUtf8("Caf\xc3\xa9 \xf0\x9f\x8e\xa7"));
    map.insert("Quillmark.d", QByteArray("{\"a\":1}\0\xff" "1", 10));
    map.insert("Quillmark.empty", QString());
    map.insert("Quillmark.none", QVariant());
    map.insert("list", QStringList{"a", "b, c", "@d"});
    map.insert("emptyList", QStringList{});
    map.insert("mixed", QVariantList{1.5, QString("x"), QByteArray("y")});
    map.insert("geometry/r", QRect(1, 2, 3, 4));
    map.insert("geometry/z", QSize(5, 6));
    map.insert("geometry/p", QPoint(-7, 8));
    map.insert("Plugin/sub/key", 1);
    map.insert("general/x", 2);
    map.insert(QString::fromUtf8("k\xc3\xa9y with spaces/%=\xe2\x82\xac"), 3);
    // Comparing as std::string lets a failure print both outputs as readable text.
    EXPECT_EQ(writtenByFormat(map).toStdString(), writtenByQt(map).toStdString());
    // An empty map must produce no bytes at all, not even a section header.
    EXPECT_TRUE(writtenByFormat({}).isEmpty());
}

}  // namespace
}  // namespace quillmark
