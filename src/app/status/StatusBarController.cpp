/*
 * Keeps the tray icon and its menu. The constructor draws the icon, installs an application-wide
 * event filter and fills the menu. After that, rebuild() clears and refills the menu from the
 * stored callbacks each time it is about to show. Any callback may be empty: callOr gives defaults
 * for the queries, and the commands check before calling. The icon is redrawn only when its ink or
 * halo colour changes, which the host colour listener, palette events or theme events can trigger.
 * updateConnectionTitle copies the title into the tooltip, and the menu shows it at its next
 * rebuild.
 */
#include "app/status/StatusBarController.h"

#include "app/look/LevelFormatter.h"
#include "app/status/StatusBarIcon.h"
#include "core/ConnectionTitle.h"
#include "log/SystemLog.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

namespace quillmark {

namespace {

constexpr int kReferenceCount = 3;

template <typename Result, typename Function>
Result callOr(const Function& function, Result fallback) {
    // An empty std::function yields `fallback`, so a caller may leave any query unset; an unset
    // isMetersVisible reads as false.
    return function ? function() : fallback;
}

// Menus read "&" as the mark of a mnemonic; "&&" shows one ampersand.
QString menuText(QString text) { return text.replace(u'&', QStringLiteral("&&")); }

// Returns the menu text for reference `index` and sets `enabled` only when a saved level exists.
// An index past the end, such as 2 with two references given, gets "Reference 3" and stays
// disabled. A reference without a level gets its label plus "not set", also disabled.
QString referenceTitle(const std::vector<ReferenceLevel>& references, int index, double splReference, bool& enabled) {
    enabled = false;
    if (index >= static_cast<int>(references.size())) return QStringLiteral("Reference %1").arg(index + 1);
    const ReferenceLevel& reference = references[static_cast<std::size_t>(index)];
    const QString label = QString::fromStdString(reference.label);
    if (!reference.level) return label + QStringLiteral(" \u2014 not set");
    enabled = true;
    return label + QStringLiteral("   ") +
           QString::fromStdString(LevelFormatter::savedLevel(*reference.level, splReference));
}

}  // namespace

StatusBarController::StatusBarController(Callbacks callbacks)
    : StatusBarController(std::move(callbacks), TrayHostColours::forThisDesktop()) {}

StatusBarController::StatusBarController(Callbacks callbacks, std::unique_ptr<TrayHostColours> hostColours)
    : connectionState(MixerEngineClient::ConnectionState::connecting()), callbacks_(std::move(callbacks)),
      connectionTitle_(QStringLiteral("Connecting\u2026")), trayMenu_(std::make_unique<QMenu>()),
      tray_(std::make_unique<QSystemTrayIcon>()), hostColours_(std::move(hostColours)) {
    refreshIcon();
    // The listener captures this; the destructor clears it before the controller goes.
    hostColours_->setListener([this] { refreshIcon(); });
    // Filtering the whole application lets palette and theme events of any window reach
    // eventFilter; the destructor removes the filter.
    QCoreApplication::instance()->installEventFilter(this);
    tray_->setToolTip(connectionTitle_);
    // Attaching first makes every later opening rebuild with fresh state; the rebuild below keeps
    // the menu from being empty before its first showing.
    attach(*trayMenu_);
    rebuild(*trayMenu_);
    tray_->setContextMenu(trayMenu_.get());
    // A click on the icon opens the same menu, as a status item does.
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click pops the menu up; other activation reasons, such as a double or
        // middle click, are left alone.
        if (reason == QSystemTrayIcon::Trigger) trayMenu_->popup(QCursor::pos());
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        SystemLog::write("Quillmark: no system tray available; the status menu is not shown");
    }
    // Shown even without a tray host now: the icon docks when one appears later.
    tray_->show();
}

StatusBarController::~StatusBarController() {
    hostColours_->setListener({});
    QCoreApplication::instance()->removeEventFilter(this);
    tray_->hide();
}

// A new palette reaches the application object; a theme change reaches each window. Either may
// bring a new text colour for the icon.
bool StatusBarController::eventFilter(QObject* watched, QEvent* event) {
    const bool paletteChanged =
        event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance();
    if (paletteChanged || event->type() == QEvent::ThemeChange) refreshIcon();
    // Returning false lets every event carry on to its target; the filter only observes.
    return false;
}

void StatusBarController::attach(QMenu& menu) {
    // The captured pointer makes the slot rebuild the menu it was attached to; the connection ends
    // when either the menu or the controller is destroyed.
    connect(&menu, &QMenu::aboutToShow, this, [this, target = &menu] { rebuild(*target); });
}

void StatusBarController::rebuild(QMenu& menu) {
    // clear() drops the previous actions with their connections, so items and their lambdas do not
    // pile up across openings.
    menu.clear();
    QAction* title = menu.addAction(menuText(connectionTitle_));
    // The connection title is a disabled heading, not a command.
    title->setEnabled(false);
    menu.addSeparator();

    const bool metersVisible = callOr(callbacks_.isMetersVisible, false);
    QAction* meters = menu.addAction(metersVisible ? QStringLiteral("Hide Meters") : QStringLiteral("Show Meters"));
    meters->setCheckable(true);
    meters->setChecked(metersVisible);
    connect(meters, &QAction::triggered, this, [this] {
        if (callbacks_.onToggleMeters) callbacks_.onToggleMeters();
    });
    menu.addSeparator();

    addReferenceItems(menu);
    menu.addSeparator();

    addAction(menu, QStringLiteral("About Quillmark"), callbacks_.onAbout);
    addAction(menu, QStringLiteral("User Guide"), callbacks_.onOpenManual);
    addAction(menu, QStringLiteral("License Agreement"), callbacks_.onOpenLicenseAgreement);
    addAction(menu, QStringLiteral("Preferences\u2026"), callbacks_.onPreferences);
    // back() is the Preferences item just added. Its shortcut shows as text beside it, while the
    // Ctrl+, that works comes from WindowShortcuts::installPreferences.
    menu.actions().back()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addAction(menu, QStringLiteral("Check for Updates\u2026"), callbacks_.onCheckForUpdates);
    menu.addSeparator();
    addAction(menu, QStringLiteral("Quit Quillmark"), callbacks_.onQuit);
}

void StatusBarController::addReferenceItems(QMenu& menu) {
    // Both queries are read once per rebuild, so the levels shown are those at the moment the menu
    // opens.
    const std::vector<ReferenceLevel> references = callOr(callbacks_.referenceLevels, std::vector<ReferenceLevel>{});
    const double splReference = callOr(callbacks_.splReferenceAt0dBFS, 0.0);
    // There are always three items, however many references are given; references past
    // kReferenceCount are not shown.
    for (int index = 0; index < kReferenceCount; ++index) {
        bool enabled = false;
        QAction* item = menu.addAction(menuText(referenceTitle(references, index, splReference, enabled)));
        // The index travels in the action's data and is read back when the item is chosen.
        item->setData(index);
        item->setEnabled(enabled);
        connect(item, &QAction::triggered, this, [this, item] {
            if (callbacks_.onRecallReference) callbacks_.onRecallReference(item->data().toInt());
        });
    }
}

// `callback` must be a member of callbacks_, because the lambda keeps a reference to it that
// outlives this call.
void StatusBarController::addAction(QMenu& menu, const QString& title, const std::function<void()>& callback) {
    QAction* item = menu.addAction(title);
    // The callback is looked up when chosen, from the stored set (the reference passed in is that set's).
    connect(item, &QAction::triggered, this, [&callback] {
        if (callback) callback();
    });
}

QString StatusBarController::titleFor(const MixerEngineClient::ConnectionState& state,
                                      std::optional<bool> interfaceOnline) {
    return QString::fromStdString(ConnectionTitle::text(state, interfaceOnline));
}

void StatusBarController::updateConnectionTitle() {
    // connectionState and interfaceOnline are fields the caller sets before calling; the menu's
    // title follows at its next rebuild.
    connectionTitle_ = titleFor(connectionState, interfaceOnline);
    tray_->setToolTip(connectionTitle_);
}

// A tray has no template images. The host's foreground reads on its panel; without one, the palette's
// text colour may match the panel (dark on dark), so a halo of the opposite lightness sets it off.
void StatusBarController::refreshIcon() {
    // An empty result means the host gave no colours. The palette's window text colour is then
    // used with a contrasting halo; with host colours the halo is transparent, and drawing skips
    // it.
    const std::optional<TrayColours> host = hostColours_->colours();
    const QColor ink = host ? host->foreground : QGuiApplication::palette().color(QPalette::WindowText);
    const QColor halo = host ? QColor(Qt::transparent) : StatusBarIcon::haloFor(ink);
    // Redrawing is skipped when nothing changed, since eventFilter calls this for every palette
    // and theme event.
    if (ink == ink_ && halo == halo_) return;
    ink_ = ink;
    halo_ = halo;
    tray_->setIcon(StatusBarIcon::icon(ink, halo));
}

}  // namespace quillmark
