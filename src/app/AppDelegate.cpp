#include "app/AppDelegate.h"

#include "base/ChangedValues.h"

#include "app/shell/ApplicationQuit.h"
#include "app/DocumentOpener.h"
#include "app/DesktopMonitorDisplay.h"
#include "app/monitor/MonitorController.h"
#include "app/QtMainQueue.h"
#include "app/shell/WindowShortcuts.h"
#include "app/dialogs/AboutWindowController.h"
#include "app/dialogs/ConsentDialog.h"
#include "app/dialogs/NoticeDialog.h"
#include "app/updates/UpdateDialogs.h"
#include "app/hotkeys/HotkeyService.h"
#include "app/hud/HUDWindowController.h"
#include "app/look/HUDFonts.h"
#include "app/monitor/MeterSubscriptionManager.h"
#include "app/meters/MeterView.h"
#include "app/meters/MeterWindowController.h"
#include "app/preferences/PreferencesView.h"
#include "app/preferences/PreferencesWindowController.h"
#include "app/crash/CrashReporter.h"
#include "app/services/SingleInstanceGuard.h"
#include "app/settings/PreferencesStore.h"
#include "app/settings/QSettingsUserDefaults.h"
#include "core/ChannelLayout.h"

#include <QWidget>

#include <chrono>
#include <set>

namespace quillmark {

namespace {

constexpr char kNoUpdateFeedMessage[] =
    "This build of Quillmark was made without an update feed, so it cannot check for updates.";

// The X server lets a killed client's grabs go only once it has noticed the closed connection, which
// may come after the process is gone: a refused grab is tried again for a while.
constexpr int kRefusedHotkeyRetries = 20;
constexpr std::chrono::milliseconds kRefusedHotkeyRetryInterval{100};

// The settings the monitor's behaviour reads, as the preferences hold them at each read.
MonitorSettings monitorSettingsOf(const PreferencesStore& prefs) {
    MonitorSettings settings;
    settings.volumeStepFineDB = [&prefs] { return prefs.volumeStepFineDB.value(); };
    settings.volumeStepCoarseDB = [&prefs] { return prefs.volumeStepCoarseDB.value(); };
    settings.referenceLevels = [&prefs] { return prefs.referenceLevels.value(); };
    settings.splReadoutEnabled = [&prefs] { return prefs.splReadoutEnabled.value(); };
    settings.splReferenceAt0dBFS = [&prefs] { return prefs.splReferenceAt0dBFS.value(); };
    settings.hudAppearance = [&prefs] { return prefs.hudAppearance.value(); };
    return settings;
}

}  // namespace

// The setting observations start-up installs; each ends when its token is dropped.
class AppDelegate::Observations {
public:
    ObservationToken crashReporting;
    ObservationToken autoUpdate;
    ObservationToken clipPref;
    ObservationToken channelOrder;
    ObservationToken appearancePref;
    ObservationToken hudDuration;
    ObservationToken prefs;
    ObservationToken hudSize;
    ObservationToken heldHotkeys;
};

template <class Work>
auto AppDelegate::weakly(Work work) {
    return guard_.wrap(std::move(work));
}

AppDelegate::AppDelegate() : AppDelegate(Options{}) {}

AppDelegate::AppDelegate(Options options)
    : ownQueue_(options.queue ? nullptr : std::make_unique<QtMainQueue>()),
      queue_(options.queue ? *options.queue : *ownQueue_),
      ownDefaults_(options.defaults ? nullptr : std::make_unique<QSettingsUserDefaults>()),
      defaults_(options.defaults ? *options.defaults : *ownDefaults_),
      makeShortcuts_(options.shortcuts ? std::move(options.shortcuts) : &GlobalShortcuts::forThisDesktop),
      runningCopies_(options.runningCopies ? std::move(options.runningCopies) : RunningCopies::forThisProgram()),
      askQuestion_(options.askQuestion ? std::move(options.askQuestion) : &ConsentDialog::run),
      showNotice_(options.showNotice ? std::move(options.showNotice) : &NoticeDialog::run),
      crashReporter_(options.crashReporter ? *options.crashReporter : CrashReporter::shared()),
      client_(MixerEngineClient::defaultHost, options.enginePort.value_or(MixerEngineClient::defaultPort),
              MixerEngineClient::Timing{}, &CrashReporter::prepareThread),
      prefs_(std::make_unique<PreferencesStore>(defaults_)), monitorSettings_(monitorSettingsOf(*prefs_)),
      updater_(options.updater ? options.updater(queue_, defaults_) : makeUpdater()), meterStore_(queue_),
      observations_(std::make_unique<Observations>()) {}

AppDelegate::~AppDelegate() = default;

// MARK: start-up

void AppDelegate::applicationDidFinishLaunching() {
    // An older copy holds its key grabs until it is gone, so ours may have been refused meanwhile.
    SingleInstanceGuard::adoptSingleInstance(3, runningCopies_, queue_,
                                             weakly([this] { retryRefusedHotkeys(kRefusedHotkeyRetries); }));
    HUDFonts::ensureRegistered();
    if (prefs_->crashReporting.value()) crashReporter_.startIfConsented(true);
    else crashReporter_.discardUnsentReports();  // nothing recorded earlier leaves without consent
    auto applyConsent = weakly([this](bool consent) {
        if (consent) crashReporter_.startIfConsented(true);
        else crashReporter_.stop();
    });
    observations_->crashReporting =
        prefs_->crashReporting.observe(std::move(applyConsent), Published<bool>::Initial::skip);
    queue_.post(weakly([this] { finishLaunch(); }));
}

void AppDelegate::finishLaunch() {
    observations_->autoUpdate =
        ChangedValues::observe<bool>(prefs_->automaticUpdates, weakly([this](bool enabled) {
                                         if (updater_->isConfigured())
                                             updater_->setAutomaticallyChecksForUpdates(enabled);
                                     }),
                                     Published<bool>::Initial::skip);

    hud_ = std::make_unique<HUDWindowController>(queue_);
    hud_->applyDisplayTime(prefs_->hudDurationSeconds.value());
    hud_->applySize(prefs_->hudSize.value());
    hotkeys_ = std::make_unique<HotkeyService>(makeShortcuts_());
    meterWindow_ = std::make_unique<MeterWindowController>(meterStore_, defaults_, queue_);

    const auto& mode = state_.snapshot().surroundMode;
    meterStore_.setChannels(ChannelLayout::channels(mode, prefs_->meterChannelOrder.value()));
    meterStore_.clipAutoReleaseEnabled = !prefs_->clipLatchPersistent.value();
    meterWindow_->setSurroundMode(mode);
    meterWindow_->setAppearance(prefs_->hudAppearance.value());
    meterWindow_->onShow = weakly([this] { session_->ensureMeterSubscriptions(); });
    meterWindow_->view().onClick = weakly([this] { meterStore_.clearAllClips(); });

    observations_->clipPref = prefs_->clipLatchPersistent.observe(
        weakly([this](bool persistent) { meterStore_.clipAutoReleaseEnabled = !persistent; }));
    observations_->appearancePref = ChangedValues::observe<HUDAppearance>(
        prefs_->hudAppearance, weakly([this](HUDAppearance appearance) { applyAppearance(appearance); }));
    observations_->hudDuration = ChangedValues::observe<double>(
        prefs_->hudDurationSeconds, weakly([this](double seconds) { hud_->applyDisplayTime(seconds); }));

    statusBar_ = std::make_unique<StatusBarController>(statusBarCallbacks());
    monitorDisplay_ =
        std::make_unique<DesktopMonitorDisplay>(*hud_, *statusBar_, weakly([this] { session_->relayMeters(); }));
    monitor_ = std::make_unique<MonitorController>(client_, state_, meterStore_, MonitorPaths::apolloX8(), queue_,
                                                   monitorSettings_, *monitorDisplay_);
    session_ = std::make_unique<EngineSession>(client_, queue_, state_, meterStore_, *monitor_,
                                               MonitorPaths::apolloX8(), sessionCallbacks());
    observations_->channelOrder = ChangedValues::observe<MeterChannelOrder>(
        prefs_->meterChannelOrder, weakly([this](MeterChannelOrder order) { session_->applyChannelOrder(order); }));
    installMainMenu();
    startUpdater();
    armApp();
}

void AppDelegate::armApp() {
    if (armed_) return;
    armed_ = true;
    hotkeys_->handler = weakly([this](HotkeyAction action, HotkeyPhase phase) { handleHotkey(action, phase); });
    registerHotkeys(prefs_->bindings.value());
    observations_->prefs = ChangedValues::observe<HotkeyBindings>(
        prefs_->bindings, weakly([this](const HotkeyBindings& bindings) { registerHotkeys(bindings); }));
    observations_->hudSize =
        ChangedValues::observe<HUDSize>(prefs_->hudSize, weakly([this](HUDSize size) { applyHUDSize(size); }));

    applyFirstRunSetup();
    askAutoUpdateConsentIfNeeded();
    setupCrashReportingConsent();
    // A quit while a question was open: the program is ending, so it does not connect.
    if (ApplicationQuit::isUnderway()) return;

    if (streamsWired_) return;
    streamsWired_ = true;
    session_->start();
    client_.connect();
    if (prefs_->showMetersOnLaunch.value()) session_->showMetersAtNextReady();
}

void AppDelegate::registerHotkeys(const HotkeyBindings& bindings) {
    // The release of a key held across a re-apply never arrives, so the talkback hold ends here instead.
    monitor_->cancelTalkbackHold();
    hotkeys_->unregisterAll();
    for (HotkeyAction action : allHotkeyActions) {
        auto binding = bindings.find(action);
        if (binding != bindings.end()) hotkeys_->registerHotkey(action, binding->second);
    }
}

void AppDelegate::applyHUDSize(HUDSize size) {
    hud_->applySize(size);
    monitor_->showState();
}

void AppDelegate::applyAppearance(HUDAppearance appearance) {
    meterWindow_->setAppearance(appearance);
    if (aboutWindow_) aboutWindow_->setAppearance(appearance);
    if (preferencesWindow_) preferencesWindow_->applyAppearance(appearance);
}

void AppDelegate::retryRefusedHotkeys(int retriesLeft) {
    if (!hotkeys_ || hotkeys_->retryRefused() == 0 || retriesLeft == 0) return;
    queue_.postAfter(kRefusedHotkeyRetryInterval,
                     weakly([this, retriesLeft] { retryRefusedHotkeys(retriesLeft - 1); }));
}

void AppDelegate::applicationWillTerminate() { client_.disconnect(); }

// MARK: monitor

void AppDelegate::handleHotkey(HotkeyAction action, HotkeyPhase phase) { monitor_->handleHotkey(action, phase); }
void AppDelegate::handleTalkbackHotkey(HotkeyPhase phase) { monitor_->handleTalkbackHotkey(phase); }
void AppDelegate::recallReference(int index) { monitor_->recallReference(index); }
const PendingRecall& AppDelegate::pendingRecall() const { return monitor_->pendingRecall(); }
const MonitorPaths& AppDelegate::monitorPaths() const { return session_->paths(); }
MeterSubscriptionManager& AppDelegate::meterSubscriber() { return session_->meterSubscriber(); }

// MARK: engine session

// The session goes before the delegate's windows and settings, so its callbacks hold the delegate plainly.
EngineSession::Callbacks AppDelegate::sessionCallbacks() {
    EngineSession::Callbacks callbacks;
    callbacks.onState = [this](const MixerEngineClient::ConnectionState& state) {
        statusBar_->connectionState = state;
        statusBar_->interfaceOnline.reset();
        statusBar_->updateConnectionTitle();
    };
    callbacks.channelOrder = [this] { return prefs_->meterChannelOrder.value(); };
    callbacks.metersVisible = [this] { return meterWindow_->isVisible(); };
    callbacks.showSurroundMode = [this](const std::optional<std::string>& mode) {
        meterWindow_->setSurroundMode(mode);
    };
    callbacks.showMeters = [this] { meterWindow_->show(); };
    return callbacks;
}

// MARK: tray menu

StatusBarController::Callbacks AppDelegate::statusBarCallbacks() {
    StatusBarController::Callbacks callbacks;
    callbacks.onQuit = [] { ApplicationQuit::request(); };
    callbacks.onPreferences = weakly([this] { showPreferences(); });
    callbacks.onToggleMeters = weakly([this] { toggleMeters(); });
    callbacks.isMetersVisible = guard_.wrap([this] { return isMetersVisible(); }, false);
    callbacks.onCheckForUpdates = weakly([this] {
        if (!updater_->isConfigured()) {
            showNotice_(QStringLiteral("Check for Updates"), QString::fromLatin1(kNoUpdateFeedMessage),
                        prefs_->hudAppearance.value());
            return;
        }
        if (!updater_->didStart()) updater_->startUpdater();
        updater_->checkForUpdates();
    });
    callbacks.onAbout = weakly([this] { showAbout(); });
    callbacks.onOpenManual = weakly([this] { openManual(); });
    callbacks.onOpenLicenseAgreement = weakly([this] { openLicenseAgreement(); });
    callbacks.referenceLevels =
        guard_.wrap([this] { return prefs_->referenceLevels.value(); }, std::vector<ReferenceLevel>{});
    callbacks.onRecallReference = weakly([this](int index) { recallReference(index); });
    // Asked for as the tray's menu is first built, before the monitor's controller exists.
    callbacks.splReferenceAt0dBFS = guard_.wrap([this] { return monitorSettings_.splReference(); }, 0.0);
    return callbacks;
}

void AppDelegate::toggleMeters() {
    // A minimised window is brought back rather than hidden: the menu offered to show it.
    if (meterWindow_->isOnScreen()) meterWindow_->hide();
    else meterWindow_->show();
}

bool AppDelegate::isMetersVisible() const { return meterWindow_ && meterWindow_->isOnScreen(); }

// A window opened before launch has finished (Ctrl+, in an early window) may record before the
// hotkeys exist: there is nothing to suspend then.
HotkeySuspension AppDelegate::hotkeySuspension() {
    return {weakly([this] {
                if (hotkeys_) hotkeys_->suspend();
            }),
            weakly([this] {
                if (hotkeys_) hotkeys_->resume();
            })};
}

// MARK: updates

std::unique_ptr<UpdaterController> AppDelegate::makeUpdater() {
    UpdaterController::Parts parts;
    // The update dialogs follow the appearance setting as it is when each one opens. The updater owns
    // them and goes before the settings do, so they can hold the delegate plainly.
    parts.driver = std::make_unique<UpdateDialogs>([this] { return prefs_->hudAppearance.value(); });
    return std::make_unique<UpdaterController>(queue_, defaults_, UpdaterController::mainBundleInfo(),
                                               std::move(parts));
}

void AppDelegate::startUpdater() {
    if (!updater_->isConfigured()) return;
    updater_->setAutomaticallyChecksForUpdates(prefs_->automaticUpdates.value());
    if (!updater_->didStart()) updater_->startUpdater();
}

// MARK: first-run questions

void AppDelegate::applyFirstRunSetup() {
    const auto answer =
        FirstRunQuestion::launchAtLogin().askOnce(defaults_, askQuestion_, prefs_->hudAppearance.value());
    if (answer != true) return;
    loginItem_.setEnabled(true);
    // The preferences window shows a refusal under its switch; here nothing else would show it.
    if (const auto& refusal = loginItem_.lastError.value())
        showNotice_(FirstRunQuestion::launchAtLogin().title, QString::fromStdString(*refusal),
                    prefs_->hudAppearance.value());
}

void AppDelegate::askAutoUpdateConsentIfNeeded() {
    if (!updater_->isConfigured()) return;
    const auto answer =
        FirstRunQuestion::automaticUpdates().askOnce(defaults_, askQuestion_, prefs_->hudAppearance.value());
    if (!answer) return;
    prefs_->automaticUpdates.set(*answer);
    updater_->setAutomaticallyChecksForUpdates(prefs_->automaticUpdates.value());
}

void AppDelegate::setupCrashReportingConsent() {
    if (!crashReporter_.isAvailable()) return;
    const auto answer =
        FirstRunQuestion::crashReports().askOnce(defaults_, askQuestion_, prefs_->hudAppearance.value());
    if (!answer) return;
    prefs_->crashReporting.set(*answer);
    if (*answer) crashReporter_.startIfConsented(true);
}

// MARK: menus and windows

void AppDelegate::installMainMenu() {}

// The window opens with the desktop's current login-item state.
void AppDelegate::showPreferences() {
    loginItem_.refresh();
    if (!preferencesWindow_) {
        // While a shortcut field records, a combination already bound must reach it, not fire.
        preferencesWindow_ =
            std::make_unique<PreferencesWindowController>(*prefs_, state_, loginItem_, queue_, hotkeySuspension());
        WindowShortcuts::installPreferences(preferencesWindow_->window(), weakly([this] { showPreferences(); }));
    }
    // Before launch has finished (Ctrl+, in an early window) there are no hotkeys yet.
    if (hotkeys_) {
        // The rows mark the bindings that another program or the X server holds, until they register.
        if (!observations_->heldHotkeys.isActive())
            observations_->heldHotkeys = hotkeys_->heldElsewhere.observe(weakly(
                [this](const std::set<HotkeyAction>& held) { preferencesWindow_->view().showHeldElsewhere(held); }));
        // One that has been let go since shows as bound.
        hotkeys_->retryRefused();
    }
    preferencesWindow_->show();
}
void AppDelegate::showAbout() {
    if (!aboutWindow_) {
        aboutWindow_ = std::make_unique<AboutWindowController>();
        WindowShortcuts::installPreferences(aboutWindow_->window(), weakly([this] { showPreferences(); }));
    }
    aboutWindow_->show(prefs_->hudAppearance.value());
}
void AppDelegate::openManual() {
    DocumentOpener::open(ResourceBundle::main(), QString::fromLatin1(DocumentOpener::userGuideName),
                         prefs_->hudAppearance.value());
}
void AppDelegate::openLicenseAgreement() {
    DocumentOpener::open(ResourceBundle::main(), QString::fromLatin1(DocumentOpener::licenseAgreementName),
                         prefs_->hudAppearance.value());
}

}  // namespace quillmark
