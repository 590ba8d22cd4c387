/*
 * Drives the updater's user interface with modal alerts and a non-modal progress window. Each
 * alert is deferred through later() and built inside a ModalAlertPause scope. Its reply or
 * acknowledgement runs only after the window is destroyed and hang tracking has resumed. The
 * progress window lives in progress_ from showDownloadStarted until dismissDownload, and the
 * progress and step calls do nothing while it is absent. appearance_ is called anew for every
 * window, so a changed setting applies to the next one.
 */
#include "app/updates/UpdateDialogs.h"

#include "app/dialogs/DialogWindow.h"
#include "app/dialogs/NoticeDialog.h"
#include "platform/crash/SentrySDK.h"

#include <QTimer>

namespace quillmark {
namespace {

// Three buttons need more room than the two of the other dialogs.
constexpr int kOfferWidth = 520;
// These are the result codes passed to stopModal and compared with runModal's answer. Any other
// answer, or none, counts as Remind Me Later.
constexpr int kInstall = 1000;
constexpr int kRemindLater = 1001;
constexpr int kSkip = 1002;

// Hang tracking pauses before an alert is even built and resumes once it is gone; the window's own
// pause inside its modal loop nests within this one.
class ModalAlertPause {
public:
    // Pausing in the constructor and resuming in the destructor resumes tracking on every way out
    // of the scope.
    ModalAlertPause() { SentrySDK::pauseAppHangTracking(); }
    ~ModalAlertPause() { SentrySDK::resumeAppHangTracking(); }
    ModalAlertPause(const ModalAlertPause&) = delete;
    ModalAlertPause& operator=(const ModalAlertPause&) = delete;
};

}  // namespace

UpdateDialogs::UpdateDialogs(std::function<HUDAppearance()> appearance)
    : appearance_(std::move(appearance)), context_(std::make_unique<QObject>()) {}

UpdateDialogs::~UpdateDialogs() = default;

// A zero-delay timer runs `work` once control returns to the event loop. With context_ as its
// context, work still queued when this object is destroyed is dropped.
void UpdateDialogs::later(std::function<void()> work) { QTimer::singleShot(0, context_.get(), std::move(work)); }

// An informational, critical release with notes gives the version line, the sentence about its
// page, the important-update sentence, a blank line and then the notes link.
QString UpdateDialogs::offerMessage(const AppcastItem& item) {
    QString message = QStringLiteral("Quillmark %1 is available.").arg(QString::fromStdString(item.displayVersion()));
    if (item.informationalUpdate) message += QStringLiteral(" Its page tells you how to get it.");
    else message += QStringLiteral(" Would you like to install it now?");
    if (item.criticalUpdate) message += QStringLiteral(" It is an important update.");
    if (!item.releaseNotesLink.empty())
        message += QStringLiteral("\n\nRelease notes: ") + QString::fromStdString(item.releaseNotesLink);
    return message;
}

void UpdateDialogs::showUpdateFound(const AppcastItem& item, bool skippable, std::function<void(UpdateChoice)> reply) {
    // item and skippable are copied into the lambda, since the caller's references may be gone
    // when it runs.
    later([this, item, skippable, reply = std::move(reply)] {
        std::optional<int> answer;
        {
            ModalAlertPause pause;
            DialogWindow window(std::make_unique<DialogPanel>(QStringLiteral("A new version of Quillmark is available"),
                                                              offerMessage(item)),
                                kOfferWidth);
            DialogPanel& panel = window.panel();
            if (skippable) {
                DialogButton& skip = panel.addButton(DialogButton::secondary(QStringLiteral("Skip This Version")));
                QObject::connect(&skip, &DialogButton::clicked, &window, [&window] { window.stopModal(kSkip); });
            }
            DialogButton& remind = panel.addButton(DialogButton::secondary(QStringLiteral("Remind Me Later")));
            DialogButton& install = panel.addButton(DialogButton::primary(
                item.informationalUpdate ? QStringLiteral("Learn More\u2026") : QStringLiteral("Install Update")));
            QObject::connect(&remind, &DialogButton::clicked, &window, [&window] { window.stopModal(kRemindLater); });
            QObject::connect(&install, &DialogButton::clicked, &window, [&window] { window.stopModal(kInstall); });
            // Cancel is Remind Me Later, so dismissing the offer neither installs nor skips.
            window.setCancelButton(&remind);
            window.setDefaultButton(&install);
            answer = window.runModal(appearance_());
        }
        // The reply runs after the block has destroyed the window, so the caller may open another
        // alert from it.
        if (answer == kInstall) reply(UpdateChoice::install);
        else if (answer == kSkip) reply(UpdateChoice::skip);
        else reply(UpdateChoice::remindLater);
    });
}

void UpdateDialogs::notice(const QString& title, const QString& message, std::function<void()> acknowledged) {
    later([this, title, message, acknowledged = std::move(acknowledged)] {
        {
            ModalAlertPause pause;
            NoticeDialog::run(title, message, appearance_());
        }
        // acknowledged is called unconditionally once the notice has closed, so the caller must
        // pass a callable.
        acknowledged();
    });
}

void UpdateDialogs::showUpToDate(std::function<void()> acknowledged) {
    notice(QStringLiteral("You're up to date"), QStringLiteral("No newer version of Quillmark is available."),
           std::move(acknowledged));
}

void UpdateDialogs::showUpdaterError(const std::string& message, std::function<void()> acknowledged) {
    notice(QStringLiteral("Update failed"), QString::fromStdString(message), std::move(acknowledged));
}

void UpdateDialogs::showHandedToInstaller(const std::string& packagePath, std::function<void()> acknowledged) {
    notice(QStringLiteral("Finish the update in your package installer"),
           QStringLiteral("The verified update (%1) was handed to your desktop's package installer. Install it "
                          "there, then start Quillmark again.")
               .arg(QString::fromStdString(packagePath)),
           std::move(acknowledged));
}

void UpdateDialogs::showDownloadStarted(std::function<void()> cancel) {
    // A second call replaces, and so destroys, any progress window already open.
    progress_ = std::make_unique<UpdateProgressWindow>(std::move(cancel), appearance_());
    progress_->show();
    progress_->raise();
    progress_->activateWindow();
}

void UpdateDialogs::showDownloadProgress(std::int64_t received, std::int64_t expectedTotal) {
    // Progress before showDownloadStarted or after dismissDownload is ignored.
    if (progress_) progress_->setProgress(received, expectedTotal);
}

void UpdateDialogs::showInstallStep(InstallStep step) {
    if (!progress_) return;
    // Each case returns; a step outside these two leaves the window as it is.
    switch (step) {
    case InstallStep::verifying:
        progress_->showWorking(QStringLiteral("Checking Update"),
                               QStringLiteral("Checking the download's size and signature\u2026"));
        return;
    case InstallStep::installing:
        progress_->showWorking(QStringLiteral("Installing Update"),
                               QStringLiteral("Writing the new version in place of this one\u2026"));
        return;
    }
}

void UpdateDialogs::dismissDownload() {
    if (!progress_) return;
    // Called from the window's own Cancel: it goes once that click has returned.
    progress_->hide();
    // release() empties progress_ at once, so later progress and step calls are ignored, while Qt
    // deletes the object itself.
    progress_.release()->deleteLater();
}

}  // namespace quillmark
