// User paths leave neither events nor breadcrumbs: the original places (/Users, /Volumes, ...) and this
// platform's (/home, /media, /run/media, /run/user, /var/tmp and the canonical home).
#include "app/crash/PathScrubber.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>

namespace quillmark {
namespace {

// A home directory, a text before scrubbing and after.
struct ScrubCase {
    // A home directory, a text before scrubbing, and the expected text after.
    const char* home;
    const char* before;
    const char* after;
};

class ScrubText : public ::testing::TestWithParam<ScrubCase> {};

// Both the message and a string extra value are scrubbed, while the numeric extra keeps its value.
TEST_P(ScrubText, MessageAndExtraValues) {
    const auto& c = GetParam();
    const auto rules = PathScrubber::rulesFor(c.home);
    SentryEvent event;
    event.message = SentryEvent::Message{c.before, std::nullopt};
    event.extra = std::map<std::string, nlohmann::json>{{"path", c.before}, {"count", 42}};
    PathScrubber::scrubPaths(event, rules);
    EXPECT_EQ(event.message->message, c.after);
    EXPECT_EQ((*event.extra)["path"], c.after);
    EXPECT_EQ((*event.extra)["count"], 42);
}

// In text the home prefix becomes "<home>", with a "/private" form folded in. A path under another
// user place becomes "<path-scrubbed>" up to the first blank or quote: "copy '/Volumes/Disk 2/a'"
// keeps " 2/a'". "/private/tmp/x" keeps its "/private" prefix, unlike a home under /private.
INSTANTIATE_TEST_SUITE_P(
    Tables, ScrubText,
    ::testing::Values(
        // The original platform's table.
        ScrubCase{"/Users/someone", "open /Users/someone/Music/a.wav failed", "open <home>/Music/a.wav failed"},
        ScrubCase{"/Users/someone", "/private/Users/someone/x", "<home>/x"},
        ScrubCase{"/Users/someone", "/Users/other/file.txt", "<path-scrubbed>"},
        ScrubCase{"/Users/someone", "copy '/Volumes/Disk 2/a'", "copy '<path-scrubbed> 2/a'"},
        ScrubCase{"/Users/someone", "/private/tmp/x", "/private<path-scrubbed>"},
        ScrubCase{"/Users/someone", "/tmp/a b", "<path-scrubbed> b"},
        // The same table where homes live under /home.
        ScrubCase{"/home/someone", "open /home/someone/Music/a.wav failed", "open <home>/Music/a.wav failed"},
        ScrubCase{"/home/someone", "/private/home/someone/x", "<home>/x"},
        ScrubCase{"/home/someone", "/home/other/file.txt", "<path-scrubbed>"},
        ScrubCase{"/home/someone", "copy '/media/someone/Disk 2/a'", "copy '<path-scrubbed> 2/a'"},
        ScrubCase{"/home/someone", "/run/media/someone/usb/x \"/run/user/1000/bus\"",
                  "<path-scrubbed> \"<path-scrubbed>\""},
        ScrubCase{"/home/someone", "/var/tmp/x", "<path-scrubbed>"},
        ScrubCase{"/home/someone", "/tmp/a b", "<path-scrubbed> b"},
        // A home of "/" or "" is no prefix: it would turn every "/" into "<home>".
        ScrubCase{"/", "/usr/lib/x.so and /home/a/b", "/usr/lib/x.so and <path-scrubbed>"},
        ScrubCase{"", "/usr/lib/x.so", "/usr/lib/x.so"}));

class ScrubFilePath : public ::testing::TestWithParam<ScrubCase> {};

// File paths keep their last component and lose the directories of a user place. System paths and
// the empty path pass unchanged, and "/var/tmp/x/" loses its trailing slash, giving
// "<path-scrubbed>/x".
TEST_P(ScrubFilePath, FramesAndImages) {
    const auto& c = GetParam();
    const auto rules = PathScrubber::rulesFor(c.home);
    SentryEvent event;
    SentryEvent::Stacktrace stack;
    // c.before fills the two string fields that are checked below as package and fileName.
    stack.frames.push_back({0x10, c.before, c.before, std::nullopt});
    event.exceptions =
        std::vector<SentryEvent::Exception>{{"SIGSEGV", std::nullopt, 1, "signalhandler", std::nullopt, stack}};
    event.threads = std::vector<SentryEvent::Thread>{{1, std::nullopt, true, true, stack}};
    // The same path serves as a debug image's code file, checked below.
    event.debugMeta = std::vector<SentryEvent::DebugImage>{{c.before, "", "", 0, 0}};
    PathScrubber::scrubPaths(event, rules);
    EXPECT_EQ((*event.exceptions)[0].stacktrace->frames[0].package, c.after);
    EXPECT_EQ((*event.exceptions)[0].stacktrace->frames[0].fileName, c.after);
    EXPECT_EQ((*event.threads)[0].stacktrace->frames[0].package, c.after);
    EXPECT_EQ((*event.debugMeta)[0].codeFile, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ScrubFilePath,
    ::testing::Values(ScrubCase{"/Users/someone", "/Users/someone/src/App/Foo", "<path-scrubbed>/Foo"},
                      ScrubCase{"/Users/someone", "/private/tmp/x", "<path-scrubbed>/x"},
                      ScrubCase{"/Users/someone", "/System/Library/Frameworks/AppKit.framework/AppKit",
                                "/System/Library/Frameworks/AppKit.framework/AppKit"},
                      ScrubCase{"/Users/someone", "", ""},
                      ScrubCase{"/home/someone", "/home/someone/src/App/Foo", "<path-scrubbed>/Foo"},
                      ScrubCase{"/home/someone", "/var/tmp/x/", "<path-scrubbed>/x"},
                      ScrubCase{"/home/someone", "/media/disk/quillmark", "<path-scrubbed>/quillmark"},
                      ScrubCase{"/home/someone", "/run/media/someone/usb/lib.so", "<path-scrubbed>/lib.so"},
                      ScrubCase{"/home/someone", "/run/user/1000/app/q", "<path-scrubbed>/q"},
                      ScrubCase{"/home/someone", "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                "/usr/lib/x86_64-linux-gnu/libc.so.6"},
                      ScrubCase{"/", "/usr/lib/libc.so.6", "/usr/lib/libc.so.6"}));

// The home is given as a symlink. Rules made from it must catch both the link path and its
// resolved real path, as "<home>" in text and with directories scrubbed in file paths.
TEST(PathScrubber, AHomeOutsideHomeIsScrubbedUnderItsCanonicalNameToo) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // real is built from the canonical base, so it matches the fully resolved form even when the
    // temporary directory's own path has links.
    const std::string real = QDir(base.path()).canonicalPath().toStdString() + "/real-home";
    const std::string link = base.path().toStdString() + "/linked-home";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(real)));
    ASSERT_TRUE(QFile::link(QString::fromStdString(real), QString::fromStdString(link)));
    const auto rules = PathScrubber::rulesFor(link);

    EXPECT_EQ(PathScrubber::scrubText("at " + real + "/bin/q and " + link + "/x", rules),
              "at <home>/bin/q and <home>/x");
    EXPECT_EQ(PathScrubber::scrubFilePath(real + "/bin/quillmark", rules), "<path-scrubbed>/quillmark");
    EXPECT_EQ(PathScrubber::scrubFilePath(link + "/lib/a.so", rules), "<path-scrubbed>/a.so");
}

// Installed under a directory named after the account, the program's own path carries the account's
// name: it is reduced to its file name wherever it is, in frames, images and texts.
TEST(PathScrubber, TheProgramsOwnPathIsReducedToItsFileNameWhereverItIsInstalled) {
    const std::string program = "/srv/someone-apps/quillmark/bin/quillmark";
    // The extra paths name the program's own files, which are reduced to their file names even
    // though /srv is no user place.
    const auto rules = PathScrubber::rulesFor("/home/someone", {program, "/srv/someone-apps/Quillmark.AppImage"});
    SentryEvent event;
    SentryEvent::Stacktrace stack;
    stack.frames.push_back({0x10, program, std::nullopt, std::nullopt});
    event.threads = std::vector<SentryEvent::Thread>{{1, std::nullopt, true, true, stack}};
    // The kernel's name for the executable once an update replaced it under the running program.
    event.debugMeta = std::vector<SentryEvent::DebugImage>{{program, "", "", 0, 0},
                                                           {program + " (deleted)", "", "", 0, 0}};
    event.message = SentryEvent::Message{"started " + program + " from /srv/someone-apps/Quillmark.AppImage",
                                         std::nullopt};
    PathScrubber::scrubPaths(event, rules);
    EXPECT_EQ((*event.threads)[0].stacktrace->frames[0].package, "<path-scrubbed>/quillmark");
    EXPECT_EQ((*event.debugMeta)[0].codeFile, "<path-scrubbed>/quillmark");
    // The suffix after the file name survives, so only the directories go.
    EXPECT_EQ((*event.debugMeta)[1].codeFile, "<path-scrubbed>/quillmark (deleted)");
    EXPECT_EQ(event.message->message, "started <path-scrubbed>/quillmark from <path-scrubbed>/Quillmark.AppImage");
    // Other files in such places keep their paths: only listed places are user places.
    EXPECT_EQ(PathScrubber::scrubFilePath("/srv/www/index.html", rules), "/srv/www/index.html");

    // This process's rules know this program, wherever the build put it.
    std::error_code error;
    // /proc/self/exe resolves to this test binary. rules() must already list it, reducing it to
    // its file name.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error);
    EXPECT_EQ(PathScrubber::scrubFilePath(self, PathScrubber::rules()), "<path-scrubbed>/PathScrubberTest");
}

// A breadcrumb gets the same scrubbing alone as inside an event. The exception value and the
// transaction are scrubbed as text too.
TEST(PathScrubber, BreadcrumbsInEventsAndOnTheirOwn) {
    const auto rules = PathScrubber::rulesFor("/home/someone");
    SentryBreadcrumb crumb;
    crumb.message = "saved /home/someone/a.json";
    crumb.data = std::map<std::string, nlohmann::json>{{"file", "/home/other/b"}, {"list", {"/home/other/c"}}};
    SentryEvent event;
    event.breadcrumbs = std::vector<SentryBreadcrumb>{crumb};
    event.exceptions =
        std::vector<SentryEvent::Exception>{{"T", "in /tmp/x", std::nullopt, "m", std::nullopt, std::nullopt}};
    event.transaction = "/home/other/t";
    PathScrubber::scrubPaths(event, rules);
    PathScrubber::scrubPaths(crumb, rules);

    // Both the standalone breadcrumb and the event's copy must come out alike.
    for (const auto& scrubbed : {crumb, (*event.breadcrumbs)[0]}) {
        EXPECT_EQ(scrubbed.message, "saved <home>/a.json");
        EXPECT_EQ(scrubbed.data->at("file"), "<path-scrubbed>");
        EXPECT_EQ(scrubbed.data->at("list"), nlohmann::json({"/home/other/c"}));  // not text: not searched
    }
    // Only the path part is replaced; the word before it stays.
    EXPECT_EQ((*event.exceptions)[0].value, "in <path-scrubbed>");
    EXPECT_EQ(event.transaction, "<path-scrubbed>");
}

// Scrubbing an event or breadcrumb with nothing to scrub must leave its JSON identical, adding no
// fields and changing none.
TEST(PathScrubber, AnEmptyEventPassesUnchanged) {
    SentryEvent event;
    event.eventId = "0123456789abcdef0123456789abcdef";
    const auto before = event.toJson();
    PathScrubber::scrubPaths(event, PathScrubber::rulesFor("/home/someone"));
    EXPECT_EQ(event.toJson(), before);
    SentryBreadcrumb crumb;
    const auto crumbBefore = crumb.toJson();
    PathScrubber::scrubPaths(crumb, PathScrubber::rulesFor("/home/someone"));
    EXPECT_EQ(crumb.toJson(), crumbBefore);
}

}  // namespace
}  // namespace quillmark
