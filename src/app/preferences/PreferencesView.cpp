/*
 * Builds the preferences window's content: a header, then two columns of sections. Controls that
 * follow a plain setting register a renderer lambda in renderers_. Any change in the store or the
 * login item posts a single render() to the main queue, and render() runs every renderer and the
 * sections' own render methods. The number fields keep the typed text in a member until it is
 * submitted. commitDuration and commitStep then check it against PreferencesRules, store it or
 * show a red refusal, and rewrite the field. Showing the window resets the fields from the store,
 * and hiding it clears the refusals and the hotkey notices.
 */
#include "app/preferences/PreferencesView.h"

#include "app/preferences/FieldWithUnit.h"
#include "app/preferences/HotkeysSection.h"
#include "app/preferences/PreferencesHeader.h"
#include "app/preferences/PreferencesRules.h"
#include "app/preferences/ReferenceLevelsSection.h"
#include "app/preferences/SPLSection.h"
#include "app/preferences/SettingCheckbox.h"
#include "app/preferences/kit/Caption.h"
#include "app/preferences/kit/Row.h"
#include "app/preferences/kit/SectionBox.h"
#include "app/preferences/kit/VellCheckbox.h"
#include "app/preferences/kit/VellNumericField.h"
#include "app/preferences/kit/VellSegmented.h"
#include "app/services/LoginItemController.h"
#include "app/settings/PreferencesStore.h"
#include "base/ChangedValues.h"
#include "base/MainQueue.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace quillmark {

namespace {

// The number fields' width goes to VellNumericField; the picker widths become fixed widget widths.
constexpr double kFieldWidth = 64;
constexpr double kPickerWidth = 220;
constexpr double kChannelOrderWidth = 260;

// The length is passed explicitly, so the view needs no NUL terminator.
QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

QString appearanceTitle(const HUDAppearance& appearance) {
    switch (appearance) {
    case HUDAppearance::system: return QStringLiteral("System");
    case HUDAppearance::light: return QStringLiteral("Light");
    case HUDAppearance::dark: return QStringLiteral("Dark");
    }
    // This is reached only for a value outside the enumerators, and it gives an empty title.
    return {};
}

QString sizeTitle(const HUDSize& size) {
    switch (size) {
    case HUDSize::small: return QStringLiteral("Small");
    case HUDSize::medium: return QStringLiteral("Medium");
    case HUDSize::large: return QStringLiteral("Large");
    }
    return {};
}

QWidget* vertical(QWidget* parent, const std::vector<QWidget*>& widgets, int spacing) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) layout->addWidget(widget);
    // The trailing stretch keeps the sections packed at the top of the column instead of spread
    // over its height.
    layout->addStretch(1);
    return column;
}

}  // namespace

PreferencesView::PreferencesView(PreferencesStore& store, LoginItemController& loginItem,
                                 MonitorStateStore& monitorStore, MainQueue& queue, HotkeySuspension suspension,
                                 QWidget* parent)
    : VellWidget(parent), store_(store), loginItem_(loginItem), monitorStore_(monitorStore), queue_(queue) {
    // The order matters. The widgets and renderers_ must exist before render() uses them, and the
    // observations start last, because their callbacks touch those widgets.
    setFixedWidth(static_cast<int>(contentWidth));
    build(std::move(suspension));
    render();
    observeStore();
}

PreferencesView::~PreferencesView() {
    // The observations end first, so no store change reaches the view while its members are being
    // destroyed.
    observations_.clear();
    // A recording cut short still gives the hotkeys back.
    hotkeys_->stopRecording();
}

// MARK: layout

void PreferencesView::build(HotkeySuspension suspension) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(static_cast<int>(sidePadding), static_cast<int>(topPadding), static_cast<int>(sidePadding),
                             static_cast<int>(sidePadding));
    root->setSpacing(static_cast<int>(stackSpacing));
    root->addWidget(new PreferencesHeader(this));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(static_cast<int>(columnSpacing));
    const int sectionSpacing = static_cast<int>(columnSpacing);
    // Both columns have stretch 1, so they split the width between them equally.
    columns->addWidget(vertical(this, {startupSection(), hotkeysSection(std::move(suspension))}, sectionSpacing), 1);
    columns->addWidget(vertical(this,
                                {hudSection(), volumeStepSection(), referenceLevelsSection(), metersSection(),
                                 splSection(), updatesSection(), privacySection()},
                                sectionSpacing),
                       1);
    root->addLayout(columns);
    root->addStretch(1);
}

VellCheckbox* PreferencesView::checkbox(Published<bool>& setting, const char* name) {
    auto* box = new SettingCheckbox(setting, name);
    // Each checkbox adds itself to render(), so a change made elsewhere shows here.
    renderers_.push_back([box] { box->render(); });
    return box;
}

template <typename T>
QWidget* PreferencesView::picker(Published<T>& setting, std::type_identity_t<std::vector<T>> options,
                                 std::type_identity_t<std::function<QString(const T&)>> title, const char* name,
                                 double width) {
    auto* picker = new VellSegmented<T>(std::move(options), std::move(title), setting.value());
    picker->setObjectName(QString::fromLatin1(name));
    picker->setFixedWidth(static_cast<int>(width));
    // After writing, the picker shows what the setting holds rather than what was clicked, so a
    // value the setting changes or keeps back is shown as stored.
    picker->onWrite = [picker, &setting](const T& value) {
        setting.set(value);
        picker->setSelection(setting.value());
    };
    renderers_.push_back([picker, &setting] { picker->setSelection(setting.value()); });
    return picker;
}

Caption* PreferencesView::refusalCaption(const char* name) {
    auto* caption = new Caption(QString());
    caption->setObjectName(QString::fromLatin1(name));
    caption->setForeground(HUDTokens::red);
    // The caption stays hidden until showRefusal gives it a text.
    caption->hide();
    return caption;
}

VellNumericField* PreferencesView::numericField(const QString& prompt, const char* name) {
    auto* field = new VellNumericField(prompt, kFieldWidth);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

QWidget* PreferencesView::startupSection() {
    auto* section = new SectionBox(QStringLiteral("Startup"), this);
    loginBox_ = new VellCheckbox(loginItem_.isEnabled.value());
    loginBox_->setObjectName(QStringLiteral("loginCheckbox"));
    // The controller is asked to change, and then its own state is read back. A change that fails
    // leaves the box showing the real state, and render() shows lastError.
    loginBox_->onWrite = [this](bool on) {
        loginItem_.setEnabled(on);
        loginBox_->setOn(loginItem_.isEnabled.value());
    };
    section->addContent(new Row(QStringLiteral("Open Quillmark at login"), std::nullopt, loginBox_));
    loginError_ = new Caption(QString());
    loginError_->setObjectName(QStringLiteral("loginError"));
    loginError_->setForeground(HUDTokens::red);
    section->addContent(loginError_);
    section->addContent(new Row(QStringLiteral("Show Meters on launch"), std::nullopt,
                                checkbox(store_.showMetersOnLaunch, "showMetersCheckbox")));
    return section;
}

QWidget* PreferencesView::hotkeysSection(HotkeySuspension suspension) {
    hotkeys_ = new HotkeysSection(store_, std::move(suspension), this);
    hotkeys_->onNoticesChanged = [this] {
        if (onContentHeightChanged) onContentHeightChanged();
    };
    return hotkeys_;
}

QWidget* PreferencesView::hudSection() {
    auto* section = new SectionBox(QStringLiteral("HUD"), this);
    section->addContent(
        new Row(QStringLiteral("Appearance"), std::nullopt,
                picker(store_.hudAppearance, {HUDAppearance::system, HUDAppearance::light, HUDAppearance::dark},
                       appearanceTitle, "appearancePicker", kPickerWidth)));
    section->addContent(new Row(QStringLiteral("Size"), std::nullopt,
                                picker(store_.hudSize, {HUDSize::small, HUDSize::medium, HUDSize::large}, sizeTitle,
                                       "sizePicker", kPickerWidth)));
    durationField_ = numericField(QStringLiteral("2"), "durationField");
    // Typing only records the text. Nothing is checked or stored before the field is submitted.
    durationField_->onWrite = [this](const QString& typed) { durationText_ = typed; };
    durationField_->onSubmit = [this] { commitDuration(); };
    section->addContent(new Row(QStringLiteral("Display duration"), std::nullopt,
                                new FieldWithUnit(durationField_, QStringLiteral("sec"))));
    durationRefusal_ = refusalCaption("durationRefusal");
    section->addContent(durationRefusal_);
    return section;
}

QWidget* PreferencesView::volumeStepSection() {
    auto* section = new SectionBox(QStringLiteral("Volume step"), this);
    fineField_ = numericField(QStringLiteral("1"), "fineStepField");
    fineField_->onWrite = [this](const QString& typed) { fineStepText_ = typed; };
    // The target is passed by reference; commitStep tells fine from coarse by its address.
    fineField_->onSubmit = [this] { commitStep(fineStepText_, store_.volumeStepFineDB); };
    section->addContent(
        new Row(QStringLiteral("Fine"), std::nullopt, new FieldWithUnit(fineField_, QStringLiteral("clicks"))));
    fineStepRefusal_ = refusalCaption("fineStepRefusal");
    section->addContent(fineStepRefusal_);
    coarseField_ = numericField(QStringLiteral("3"), "coarseStepField");
    coarseField_->onWrite = [this](const QString& typed) { coarseStepText_ = typed; };
    coarseField_->onSubmit = [this] { commitStep(coarseStepText_, store_.volumeStepCoarseDB); };
    section->addContent(
        new Row(QStringLiteral("Coarse"), std::nullopt, new FieldWithUnit(coarseField_, QStringLiteral("clicks"))));
    coarseStepRefusal_ = refusalCaption("coarseStepRefusal");
    section->addContent(coarseStepRefusal_);
    return section;
}

QWidget* PreferencesView::referenceLevelsSection() {
    referenceLevels_ = new ReferenceLevelsSection(store_, monitorStore_, this);
    return referenceLevels_;
}

QWidget* PreferencesView::metersSection() {
    auto* section = new SectionBox(QStringLiteral("Meters"), this);
    auto orderTitle = [](const MeterChannelOrder& value) { return text(displayName(value)); };
    section->addContent(new Row(QStringLiteral("Channel order"), std::nullopt,
                                picker(store_.meterChannelOrder, {MeterChannelOrder::music, MeterChannelOrder::film},
                                       orderTitle, "channelOrderPicker", kChannelOrderWidth)));
    section->addContent(new Row(QStringLiteral("Hold clip indication"), std::nullopt,
                                checkbox(store_.clipLatchPersistent, "clipLatchCheckbox")));
    return section;
}

QWidget* PreferencesView::splSection() {
    spl_ = new SPLSection(store_, monitorStore_, queue_, this);
    return spl_;
}

QWidget* PreferencesView::updatesSection() {
    auto* section = new SectionBox(QStringLiteral("Updates"), this);
    section->addContent(new Row(QStringLiteral("Check for updates automatically"), std::nullopt,
                                checkbox(store_.automaticUpdates, "automaticUpdatesCheckbox")));
    return section;
}

QWidget* PreferencesView::privacySection() {
    auto* section = new SectionBox(QStringLiteral("Crash Reporting"), this);
    section->addContent(new Row(QStringLiteral("Send crash reports"), std::nullopt,
                                checkbox(store_.crashReporting, "crashReportingCheckbox")));
    return section;
}

int PreferencesView::fittingHeight() {
    // Layouts keep the sizes they worked out; rows shown or hidden since the last event-loop turn
    // must count already.
    for (QWidget* child : findChildren<QWidget*>()) {
        // Every nested layout is invalidated and every child's geometry is updated, so that the
        // root's recomputation sees rows hidden or shown moments ago.
        if (QLayout* inner = child->layout()) inner->invalidate();
        child->updateGeometry();
    }
    QLayout* root = layout();
    root->invalidate();
    root->activate();
    // With height-for-width, the height is computed at the view's fixed width; otherwise the size
    // hint's height is used.
    const int height = root->hasHeightForWidth() ? root->totalHeightForWidth(static_cast<int>(contentWidth))
                                                 : root->totalSizeHint().height();
    return height;
}

void PreferencesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), resolved(HUDTokens::bg));
}

// MARK: following the store

void PreferencesView::observeStore() {
    // Any setting's change re-renders; the announcement comes before the setting's own observers.
    observations_.push_back(store_.observeWillChange([this] { scheduleRender(); }));
    // The login item's state and its error have no will-change announcement of their own, so each
    // of them schedules the render directly. Skipping the initial value avoids a render during
    // construction.
    auto rerender = [this](const auto&) { scheduleRender(); };
    observations_.push_back(loginItem_.isEnabled.observe(rerender, Published<bool>::Initial::skip));
    observations_.push_back(
        loginItem_.lastError.observe(rerender, Published<std::optional<std::string>>::Initial::skip));

    // The field rules that use only the value they are given run at once.
    observations_.push_back(ChangedValues::observe<double>(
        store_.volumeStepFineDB,
        [this](const double& value) { setFieldText(fineField_, fineStepText_, PreferencesRules::fieldText(value)); },
        Published<double>::Initial::skip));
    observations_.push_back(ChangedValues::observe<double>(
        store_.volumeStepCoarseDB,
        [this](const double& value) {
            setFieldText(coarseField_, coarseStepText_, PreferencesRules::fieldText(value));
        },
        Published<double>::Initial::skip));
    observations_.push_back(ChangedValues::observe<double>(
        store_.hudDurationSeconds,
        [this](const double& value) {
            setFieldText(durationField_, durationText_, PreferencesRules::fieldText(value));
        },
        Published<double>::Initial::skip));
}

void PreferencesView::scheduleRender() {
    // Many changes in one turn of the queue post only one render. The flag is cleared before
    // render() runs, so a change made during it schedules another.
    if (renderPending_) return;
    renderPending_ = true;
    queue_.post(guard_.wrap([this] {
        renderPending_ = false;
        render();
    }));
}

void PreferencesView::render() {
    // The generic renderers run first, and then the sections and controls that have their own
    // state.
    for (const auto& renderer : renderers_) renderer();
    hotkeys_->render();
    loginBox_->setOn(loginItem_.isEnabled.value());
    const auto& error = loginItem_.lastError.value();
    loginError_->setText(error ? QString::fromStdString(*error) : QString());
    // The caption is hidden when there is no error and holds an empty text.
    loginError_->setVisible(error.has_value());
    referenceLevels_->render();
    spl_->render();
}

void PreferencesView::showEvent(QShowEvent* event) {
    VellWidget::showEvent(event);
    appear();
}

void PreferencesView::hideEvent(QHideEvent* event) {
    VellWidget::hideEvent(event);
    // The word on a refused key or value belongs to that attempt; it does not outlast the window.
    hotkeys_->clearUnusableKeyNotices();
    // A caption that is already hidden and empty stays untouched, so hiding triggers no height
    // callback for it.
    for (Caption* refusal : {durationRefusal_, fineStepRefusal_, coarseStepRefusal_})
        showRefusal(refusal, std::nullopt);
}

void PreferencesView::appear() {
    // On each showing, the fields drop any unsubmitted text and show the stored values.
    setFieldText(fineField_, fineStepText_, PreferencesRules::fieldText(store_.volumeStepFineDB.value()));
    setFieldText(coarseField_, coarseStepText_, PreferencesRules::fieldText(store_.volumeStepCoarseDB.value()));
    setFieldText(durationField_, durationText_, PreferencesRules::fieldText(store_.hudDurationSeconds.value()));
    spl_->refreshSPLInputFromStore();
    // This render runs at once rather than being posted, so the window never appears with old
    // controls.
    render();
}

// MARK: the sections' parts

QString PreferencesView::referenceLevelText(int index) const { return referenceLevels_->referenceLevelText(index); }

QString PreferencesView::splStatusText() const { return spl_->splStatusText(); }

const QString& PreferencesView::splInputText() const { return spl_->splInputText(); }

HotkeyRecorderField& PreferencesView::recorder(HotkeyAction action) const { return hotkeys_->recorder(action); }

void PreferencesView::showHeldElsewhere(const std::set<HotkeyAction>& actions) { hotkeys_->showHeldElsewhere(actions); }

HotkeyRow& PreferencesView::hotkeyRow(HotkeyAction action) const { return hotkeys_->row(action); }

// MARK: rules

void PreferencesView::setFieldText(VellNumericField* field, QString& state, const QString& text) {
    // The member and the widget are set together, so a later submit commits exactly what the field
    // shows.
    state = text;
    field->setText(text);
}

// Another word may take another number of lines, so any change of it may change the content's height.
void PreferencesView::showRefusal(Caption* caption, const std::optional<QString>& why) {
    const QString text = why.value_or(QString());
    // When nothing changes, the function returns early. The same refusal given twice shows once
    // and calls onContentHeightChanged once.
    if (caption->isHidden() == !why && caption->text() == text) return;
    caption->setText(text);
    caption->setVisible(why.has_value());
    if (onContentHeightChanged) onContentHeightChanged();
}

// A refused value, or one typed in the locale's form, is followed by the field showing what is stored,
// as it is stored. The texts are read before the store is written, whose change handler rewrites them.
void PreferencesView::commitDuration() {
    // Take "2,5" under a "," locale. There is no refusal, localeForm is true, 2.5 is stored and
    // the field is rewritten to "2.50". Take "abc" instead. The store keeps its value, say 2, and
    // the field goes back to "2".
    const auto refusal = PreferencesRules::durationRefusal(durationText_);
    const bool localeForm = PreferencesRules::usesLocaleDecimalPoint(durationText_);
    showRefusal(durationRefusal_, refusal);
    // No refusal implies that parse succeeded, so dereferencing its result is sound here.
    if (!refusal) store_.hudDurationSeconds.set(*PreferencesRules::parse(durationText_));
    if (refusal || localeForm)
        setFieldText(durationField_, durationText_, PreferencesRules::fieldText(store_.hudDurationSeconds.value()));
}

void PreferencesView::commitStep(const QString& text, Published<double>& target) {
    const bool fine = &target == &store_.volumeStepFineDB;
    const auto refusal = PreferencesRules::stepRefusal(text);
    const bool localeForm = PreferencesRules::usesLocaleDecimalPoint(text);
    showRefusal(fine ? fineStepRefusal_ : coarseStepRefusal_, refusal);
    if (!refusal) target.set(*PreferencesRules::parse(text));
    // Here the text was accepted in the "." form, and this function does not rewrite the field. A
    // changed value is still rewritten by the store observer in observeStore.
    if (!refusal && !localeForm) return;
    const QString stored = PreferencesRules::fieldText(target.value());
    if (fine) setFieldText(fineField_, fineStepText_, stored);
    else setFieldText(coarseField_, coarseStepText_, stored);
}

}  // namespace quillmark
