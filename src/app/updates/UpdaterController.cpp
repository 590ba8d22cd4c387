/*
 * Sets up the updater only when the bundle gives a usable feed URL and key and a window driver is
 * passed in. Otherwise it logs why and leaves controller_ null, so the public calls do nothing.
 * When set up, it builds the Updater from the configuration, queue, settings, driver, installer
 * and hooks. It keeps the driver in modalAlertBridge_ for the Updater to use by reference.
 */
#include "app/updates/UpdaterController.h"

#include "app/shell/ApplicationQuit.h"
#include "app/look/ResourceBundle.h"
#include "log/SystemLog.h"
#include "platform/updater/Relaunch.h"

#include <QDesktopServices>
#include <QStandardPaths>

namespace quillmark {
namespace {

bool configured(const std::string& feed, const std::string& key) {
    // A feed still carrying the CHANGE-ME marker counts as not configured, as does an empty feed
    // or an empty key.
    return !feed.empty() && feed.find("CHANGE-ME") == std::string::npos && !key.empty();
}

// After a clean shutdown the replaced AppImage, `program`, runs again with this run's arguments as
// main kept them: QCoreApplication::arguments() has lost Qt's own (-platform xcb, say).
void relaunchAfterExit(const std::string& program) {
    // An empty path means there is nothing to relaunch, and the application keeps running.
    if (program.empty()) return;
    Relaunch::requestAfterExit(program, Relaunch::keptArguments());
    ApplicationQuit::request();
}

QString defaultDownloadDirectory() {
    // The download directory is the per-user cache location plus /updates.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/updates");
}

}  // namespace

UpdaterController::Info UpdaterController::mainBundleInfo() {
    const ResourceBundle& bundle = ResourceBundle::main();
    // Any of the three may be absent; the constructor treats an absent value as an empty string.
    return {bundle.infoString("SUFeedURL"), bundle.infoString("SUPublicEDKey"), bundle.infoString("CFBundleVersion")};
}

UpdaterController::UpdaterController(MainQueue& queue, UserDefaults& defaults, Info info, Parts parts)
    : settings_(defaults) {
    const std::string feed = info.feedURL.value_or("");
    const std::string key = info.publicEDKey.value_or("");
    isConfigured_ = configured(feed, key);
    if (!isConfigured_) {
        SystemLog::write("Quillmark: updates not configured (placeholder SUFeedURL or missing SUPublicEDKey) — "
                         "auto-update disabled in this build.");
        return;
    }
    if (!parts.driver) {
        SystemLog::write("Quillmark: updates disabled: no update windows were given.");
        // Clearing the flag makes isConfigured_ report updates as off when no windows were given
        // as well.
        isConfigured_ = false;
        return;
    }
    const auto openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // The Updater receives the driver by reference, so this member keeps it alive for the
    // Updater's use.
    modalAlertBridge_ = std::move(parts.driver);
    // An installer passed in is used; otherwise one for this process is made, opening URLs through
    // the desktop.
    auto installer = parts.installer ? std::move(parts.installer) : UpdateInstaller::forThisProcess(openUrl);
    Updater::Configuration configuration{QUrl(QString::fromStdString(feed)), key, info.version.value_or(""),
                                         parts.downloadDirectory.isEmpty() ? defaultDownloadDirectory()
                                                                           : parts.downloadDirectory};
    // The clock, the URL opener and relaunchAfterExit are handed to the Updater as hooks.
    Updater::Hooks hooks{[] { return std::chrono::system_clock::now(); }, openUrl, &relaunchAfterExit};
    controller_ = std::make_unique<Updater>(std::move(configuration), queue, settings_, *modalAlertBridge_,
                                            std::move(installer), std::move(hooks));
}

UpdaterController::~UpdaterController() = default;

void UpdaterController::setAutomaticallyChecksForUpdates(bool enabled) {
    if (controller_) controller_->setAutomaticallyChecksForUpdates(enabled);
}

void UpdaterController::startUpdater() {
    // Without an Updater, didStart_ stays false.
    if (!controller_) return;
    didStart_ = true;
    controller_->start();
}

void UpdaterController::checkForUpdates() {
    if (controller_) controller_->checkForUpdates();
}

}  // namespace quillmark
