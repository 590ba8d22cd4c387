/*
 * Runs one update at a time: a scheduled or user check fetches the feed, the newest item above the
 * current version is offered, and an accepted one is downloaded, size- and signature-checked on
 * the worker, then installed. stage_ moves from idle through checking, offering, downloading and
 * installing to acknowledging, and entry points refuse to start while it is not idle. userEngaged_
 * decides whether outcomes are shown to the user or only logged. Each callback given to the
 * scheduler, downloader, driver and worker is wrapped by guard_, which the destructor ends.
 */
#include "platform/updater/Updater.h"

#include "log/SystemLog.h"
#include "platform/updater/AppcastParser.h"
#include "platform/updater/Ed25519Verifier.h"
#include "platform/updater/UpdateUrlPolicy.h"
#include "platform/updater/VersionComparator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace quillmark {

namespace {

// On the worker thread: the download's size and signature; a file that fails is deleted. It is synced
// first, so that what was checked is what the disk holds.
std::optional<std::string> checkDownload(const std::string& path, std::int64_t length, const Ed25519Verifier& verifier,
                                         const std::string& signature) {
    // sized is false when open or fstat fails or the size differs; with a feed length of 1000 and
    // a file of 999 bytes the file is deleted.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    const bool sized = fd >= 0 && ::fstat(fd, &status) == 0 && status.st_size == length;
    // fsync works on a read-only descriptor too, since it flushes the file and not the descriptor.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (!sized) {
        ::unlink(path.c_str());
        return "The downloaded update does not have the size the update feed gives; it was deleted.";
    }
    // The signature is checked only once the size matches, so a file of the wrong length is never
    // hashed.
    if (!verifier.verifyFile(path, signature)) {
        ::unlink(path.c_str());
        return "The downloaded update is not signed by the publisher of this program; it was deleted.";
    }
    return std::nullopt;
}

// Rounds up to whole mebibytes: 1 byte gives 1 MiB, 1048576 gives 1 MiB, 1048577 gives 2 MiB.
std::string mebibytes(std::int64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

// What the file system lets an unprivileged writer still put in `directory`.
std::optional<std::int64_t> fileSystemFreeSpace(const QString& directory) {
    struct statvfs status {};
    // When statvfs fails there is no figure, and refuseLength then lets the download go ahead.
    if (::statvfs(directory.toStdString().c_str(), &status) != 0) return std::nullopt;
    // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
    // 4096000.
    return static_cast<std::int64_t>(status.f_bavail) * static_cast<std::int64_t>(status.f_frsize);
}

// What an interrupted download leaves beside its target (UpdateDownloader).
bool isPartialDownload(const std::string& name) {
    // Matches the ".name.download-XXXXXX" names UpdateDownloader creates; the size check keeps a
    // bare "." from matching.
    return name.size() > 1 && name.front() == '.' && name.find(".download-") != std::string::npos;
}

// Every package handed to the desktop stays in the download directory: at each check the newest is
// kept (its installer may still have it open) and the others go, with anything an interrupted
// download left. Files only; nothing is followed out of the directory.
void removeSupersededDownloads(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::file_time_type, fs::path>> packages;
    std::error_code error;
    // Only the directory itself is listed, not its subdirectories; a missing or unreadable
    // directory sets error and the loop ends without removing anything.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        // symlink_status judges a link itself rather than what it points to, so a link is counted
        // and fs::remove deletes the link, never its target; directories and other kinds are
        // skipped.
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError || (!fs::is_regular_file(status) && !fs::is_symlink(status))) continue;
        const fs::path path = it->path();
        if (isPartialDownload(path.filename().string())) {
            fs::remove(path, statusError);
            continue;
        }
        // A file whose time cannot be read counts as the oldest, so it goes whenever any other
        // package exists.
        const auto modified = fs::last_write_time(path, statusError);
        packages.emplace_back(statusError ? fs::file_time_type::min() : modified, path);
    }
    // With no package or a single one there is nothing superseded.
    if (packages.size() < 2) return;
    // Pairs compare by time first and then by path, so among equal times the greatest path is
    // kept.
    const auto newest = std::max_element(packages.begin(), packages.end());
    for (auto it = packages.begin(); it != packages.end(); ++it) {
        if (it == newest) continue;
        std::error_code removeError;
        fs::remove(it->second, removeError);
    }
}

}  // namespace

// The scheduler calls checkInBackground through guard_, like every other callback here.
Updater::Updater(Configuration configuration, MainQueue& queue, UpdaterSettings& settings, UpdaterUserDriver& driver,
                 std::unique_ptr<UpdateInstaller> installer, Hooks hooks)
    : configuration_(std::move(configuration)), queue_(queue), settings_(settings), driver_(driver),
      installer_(std::move(installer)), hooks_(std::move(hooks)),
      scheduler_(queue_, settings_, hooks_.wallClock, guard_.wrap([this] { checkInBackground(); })) {}

// Runs before any member is destroyed, so callbacks wrapped by guard_ are ended while the members
// still exist.
Updater::~Updater() { guard_.end(); }

void Updater::start() {
    // Repeated calls start the scheduler only once.
    if (started_) return;
    started_ = true;
    scheduler_.start();
}

void Updater::checkForUpdates() {
    // A user request during a running check starts no second fetch; the running check then reports
    // its result to the user.
    if (stage_ == Stage::checking) {
        userEngaged_ = true;
        return;
    }
    // While an offer, download, install or message is on screen the request is ignored.
    if (stage_ != Stage::idle) return;
    beginCheck(true);
}

void Updater::checkInBackground() {
    // An update already on screen stands for this check; the next one is counted from now.
    if (stage_ != Stage::idle) {
        scheduler_.recordCheck();
        return;
    }
    beginCheck(false);
}

void Updater::beginCheck(bool userInitiated) {
    // The stage is set first so that re-entry is refused; old packages are cleared at every check,
    // and the check is recorded before the fetch so the schedule counts from now even if the fetch
    // fails.
    stage_ = Stage::checking;
    userEngaged_ = userInitiated;
    removeSupersededDownloads(configuration_.downloadDirectory.toStdString());
    scheduler_.recordCheck();
    downloader_.fetchFeed(configuration_.feedUrl, AppcastParser::maxFeedBytes,
                          guard_.wrap([this](UpdateDownloader::FeedResult result) { feedArrived(std::move(result)); }));
}

void Updater::feedArrived(UpdateDownloader::FeedResult result) {
    // The downloader's own reason is appended after the general sentence.
    if (!result.bytes) {
        fail("The update feed could not be loaded. " + result.error);
        return;
    }
    const AppcastParser::Result feed = AppcastParser::parse(*result.bytes);
    if (feed.error) {
        fail(*feed.error);
        return;
    }
    const auto newest = newestItem(feed.items);
    if (!newest) {
        // A background check with nothing newer ends silently.
        if (!userEngaged_) return finish();
        stage_ = Stage::acknowledging;
        driver_.showUpToDate(guard_.wrap([this] { finish(); }));
        return;
    }
    const auto skipped = settings_.skippedVersion();
    // Only versions at or below the skipped one count as skipped: with 2.1 skipped, 2.1 is not
    // offered in the background but 2.2 is; a user check or a critical update ignores the skip.
    const bool skippedByUser = skipped && VersionComparator::compare(newest->version, *skipped) <= 0;
    if (!userEngaged_ && skippedByUser && !newest->criticalUpdate) return finish();
    offer(*newest);
}

std::optional<AppcastItem> Updater::newestItem(const std::vector<AppcastItem>& items) const {
    std::optional<AppcastItem> newest;
    for (const AppcastItem& item : items) {
        // Only versions above the current one qualify; the greatest wins, and of equal versions
        // the first in feed order stays because the comparison is strict.
        if (VersionComparator::compare(item.version, configuration_.currentVersion) <= 0) continue;
        if (!newest || VersionComparator::compare(item.version, newest->version) > 0) newest = item;
    }
    return newest;
}

void Updater::offer(const AppcastItem& item) {
    stage_ = Stage::offering;
    // A copy is shown so that clearing the link does not touch the item kept for choose.
    AppcastItem shown = item;
    // Only links the updater would fetch itself reach the user.
    if (!UpdateUrlPolicy::isAllowed(QUrl(QString::fromStdString(shown.releaseNotesLink))))
        shown.releaseNotesLink.clear();
    driver_.showUpdateFound(
        shown, !item.criticalUpdate,
        guard_.wrap([this, item](UpdaterUserDriver::UpdateChoice choice) { choose(item, choice); }));
}

void Updater::choose(const AppcastItem& item, UpdaterUserDriver::UpdateChoice choice) {
    // Once the user has chosen, later failures are shown to them.
    userEngaged_ = true;
    switch (choice) {
    case UpdaterUserDriver::UpdateChoice::skip: settings_.setSkippedVersion(item.version); return finish();
    case UpdaterUserDriver::UpdateChoice::remindLater: return finish();
    case UpdaterUserDriver::UpdateChoice::install: break;
    }
    // An informational update opens its page instead of downloading; it fails when the page is not
    // an allowed address or openUrl returns false.
    if (!item.informationalUpdate) return download(item);
    const QUrl page(QString::fromStdString(item.informationLink()));
    if (!UpdateUrlPolicy::isAllowed(page) || !hooks_.openUrl(page))
        return fail("The page of this update could not be opened: " + item.informationLink());
    finish();
}

void Updater::download(const AppcastItem& item) {
    // The key is checked before any bytes are fetched; verifyAndInstall relies on this when it
    // dereferences the verifier.
    if (!Ed25519Verifier::fromBase64Key(configuration_.publicEDKey))
        return fail("This build's update key (SUPublicEDKey) is not a valid Ed25519 public key, so no update can "
                    "be installed.");
    // A missing or zero length is refused because checkDownload needs an exact size to compare
    // against.
    if (!item.enclosure.length || *item.enclosure.length == 0)
        return fail("The update feed does not give the size of the download, so it cannot be checked.");
    if (auto refused = refuseLength(*item.enclosure.length)) return fail(*refused);
    const QUrl url(QString::fromStdString(item.enclosure.url));
    // The name comes from the URL path, inside the configured download directory.
    const QString path = downloadPath(url);
    stage_ = Stage::downloading;
    driver_.showDownloadStarted(guard_.wrap([this] { cancelDownload(); }));
    downloader_.download(url, path, item.enclosure.length,
                         guard_.wrap([this](std::int64_t received, std::int64_t total) {
                             driver_.showDownloadProgress(received, total);
                         }),
                         guard_.wrap([this, item, path](std::optional<std::string> error) {
                             downloaded(item, path, std::move(error));
                         }));
}

// Checked before the download, which could otherwise fill the disk on a feed's word.
std::optional<std::string> Updater::refuseLength(std::int64_t length) const {
    if (length > maxDownloadBytes)
        return "The update feed gives a download of " + mebibytes(length) + "; updates larger than " +
               mebibytes(maxDownloadBytes) + " are refused.";
    const QString& directory = configuration_.downloadDirectory;
    QDir().mkpath(directory);
    // hooks_.freeSpace, when set, replaces the statvfs figure.
    const auto free = hooks_.freeSpace ? hooks_.freeSpace(directory) : fileSystemFreeSpace(directory);
    // With 300 MiB needed and 200 MiB free the download is refused; an unknown free space does not
    // block it.
    if (free && *free < length)
        return "The update needs " + mebibytes(length) + " but only " + std::to_string(*free >> 20) + " MiB are free in " +
               directory.toStdString() + ".";
    return std::nullopt;
}

void Updater::cancelDownload() {
    // Ignored outside the downloading stage, so a cancel arriving after the download ended does
    // nothing.
    if (stage_ != Stage::downloading) return;
    // The downloader does not call its completion callback on cancel, so the stage is finished
    // here.
    downloader_.cancelDownload();
    driver_.dismissDownload();
    finish();
}

void Updater::downloaded(const AppcastItem& item, const QString& path, std::optional<std::string> error) {
    // On an error the downloader has already removed what it wrote.
    if (error) {
        driver_.dismissDownload();
        return fail(*error);
    }
    stage_ = Stage::installing;
    driver_.showInstallStep(UpdaterUserDriver::InstallStep::verifying);
    verifyAndInstall(item, path);
}

// Hashing a large download, and copying and syncing it into place, would hold the main thread for
// seconds (no hotkeys, no HUD, and a hang report of our own making): the worker does both.
void Updater::verifyAndInstall(const AppcastItem& item, const QString& path) {
    const auto verifier = Ed25519Verifier::fromBase64Key(configuration_.publicEDKey);  // checked before the download
    // Made here on the main thread, called there through the queue.
    auto showInstalling = guard_.wrap([this] { driver_.showInstallStep(UpdaterUserDriver::InstallStep::installing); });
    auto done = guard_.wrap([this, path](WorkerResult result) { workerDone(path, std::move(result)); });
    // A null installer tells the worker to stop after the check; workerDone then installs on the
    // main thread.
    UpdateInstaller* installer = installer_->installsOffMainThread() ? installer_.get() : nullptr;
    worker_.start([&queue = queue_, verifier = *verifier, path, length = *item.enclosure.length,
                   signature = item.enclosure.edSignature, installer, showInstalling, done]() mutable {
        const std::string file = path.toStdString();
        WorkerResult result{checkDownload(file, length, verifier, signature), std::nullopt};
        if (!result.error && installer) {
            // The driver is used on the main thread only, so the step is posted through the queue
            // rather than called here.
            queue.post(showInstalling);
            result.outcome = installer->install(path);
            // Installed or refused, the download has served; a package handed on stays for its installer.
            if (result.outcome->kind != UpdateInstaller::Outcome::Kind::handedToInstaller) ::unlink(file.c_str());
        }
        // The result goes back through the queue to the wrapped done callback on the main thread.
        queue.post([done, result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

void Updater::workerDone(const QString& path, WorkerResult result) {
    // The download view is dismissed whatever the result.
    driver_.dismissDownload();
    if (result.error) return fail(*result.error);
    // An outcome means the worker already installed; without one, and without an error,
    // installation happens here on the main thread.
    if (result.outcome) return installed(path, *result.outcome);
    install(path);
}

void Updater::install(const QString& path) { installed(path, installer_->install(path)); }

void Updater::installed(const QString& path, const UpdateInstaller::Outcome& outcome) {
    switch (outcome.kind) {
    case UpdateInstaller::Outcome::Kind::replacedRunningCopy:
        // The downloaded copy is no longer needed once the running copy was replaced; the stage is
        // finished before the relaunch is requested.
        QFile::remove(path);
        finish();
        SystemLog::write("Quillmark: update installed; restarting.");
        hooks_.relaunch(outcome.relaunch);
        return;
    case UpdateInstaller::Outcome::Kind::handedToInstaller:
        stage_ = Stage::acknowledging;
        // The package stays for its installer; the next check's removeSupersededDownloads clears
        // older ones.
        driver_.showHandedToInstaller(path.toStdString(), guard_.wrap([this] { finish(); }));
        return;
    // A failed install leaves no downloaded file behind.
    case UpdateInstaller::Outcome::Kind::failed: QFile::remove(path); return fail(outcome.error);
    }
}

void Updater::fail(const std::string& message) {
    SystemLog::write("Quillmark: update failed: " + message);
    // A background failure is only logged.
    if (!userEngaged_) return finish();
    stage_ = Stage::acknowledging;
    driver_.showUpdaterError(message, guard_.wrap([this] { finish(); }));
}

QString Updater::downloadPath(const QUrl& url) const {
    QString name = QFileInfo(url.path()).fileName();
    // A path ending in a slash gives an empty name; a name starting with a dot would be hidden and
    // could look like an interrupted download to removeSupersededDownloads, so both take the fixed
    // name.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = QStringLiteral("Quillmark-update");
    return QDir(configuration_.downloadDirectory).filePath(name);
}

}  // namespace quillmark
