/*
 * Builds one hotkey row, a Row holding the recorder field with a hidden red Caption under it, and
 * keeps that caption in step with two refusals: the binding held elsewhere and the binding taken
 * by another row. shownHeldText_ remembers the refusal text last shown, so that only that text,
 * and not a notice given since, is taken back. render derives both that text and a recall row's
 * label again from the store.
 */
#include "app/preferences/HotkeyRow.h"

#include "app/hotkeys/HotkeyBinding.h"
#include "app/preferences/HotkeyRecorderField.h"
#include "app/preferences/kit/Caption.h"
#include "app/preferences/kit/Row.h"
#include "app/settings/PreferencesStore.h"
#include "platform/keys/CarbonKeyTable.h"

#include <QVBoxLayout>

namespace quillmark {

namespace {

// The length is passed explicitly, so the view need not end in a null character.
QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

// The console writes its shortcuts with the command glyph ("⌘F10"); the hint names the keys as every
// binding here is shown ("Super+F10").
std::optional<QString> consoleDefaultHint(HotkeyAction action) {
    const auto console = consoleDefaultHotkey(action);
    if (!console) return std::nullopt;
    constexpr std::string_view kCommand = "⌘";
    std::string_view key = *console;
    HotkeyBinding shown;
    // Each leading command glyph sets the command modifier: "⌘F10" leaves characters "F10" with
    // cmdKey set; a repeated glyph sets the same bit again.
    for (; key.starts_with(kCommand); key.remove_prefix(kCommand.size()))
        shown.carbonModifiers |= CarbonKeyTable::cmdKey;
    shown.characters = std::string(key);
    return QStringLiteral("Console default: ") + text(shown.displayString());
}

}  // namespace

// recorder_ is read back from row_, which the member order initialises first, and is the field
// passed to the Row as its trailing control.
HotkeyRow::HotkeyRow(HotkeyAction action, PreferencesStore& store, QWidget* parent)
    : VellWidget(parent), action_(action), store_(store),
      row_(new Row(text(displayName(action)), consoleDefaultHint(action), new HotkeyRecorderField(action, store))),
      recorder_(static_cast<HotkeyRecorderField*>(row_->trailing())), notice_(new Caption(QString())) {
    setObjectName(QStringLiteral("hotkeyRow-") + text(rawValue(action)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(noticeSpacing));
    layout->addWidget(row_);
    notice_->setObjectName(QStringLiteral("hotkeyNotice"));
    notice_->setForeground(HUDTokens::red);
    notice_->hide();
    layout->addWidget(notice_);
}

const QString& HotkeyRow::label() const { return row_->label(); }

const std::optional<QString>& HotkeyRow::hint() const { return row_->hint(); }

// An unchanged text returns early, so onNoticeChanged fires only when the row's height may change;
// an empty text hides the caption.
void HotkeyRow::setNotice(const QString& text) {
    if (text == notice()) return;
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
    if (onNoticeChanged) onNoticeChanged();
}

void HotkeyRow::clearNotice() { setNotice(QString()); }

void HotkeyRow::clearUnusableKeyNotice() {
    // Only the recorder's own message is taken back; after that, any refusal in force is shown
    // again in its place.
    if (notice() != QString::fromUtf8(HotkeyRecorderField::unusableKeyMessage)) return;
    clearNotice();
    if (isRefused()) renderHeldElsewhere();
}

// A hidden caption reads as no notice, even if it still holds old text.
QString HotkeyRow::notice() const { return notice_->isHidden() ? QString() : notice_->text(); }

// Either refusal turns the recorder's text red and shows the notice.
void HotkeyRow::setHeldElsewhere(bool held) {
    if (held == heldElsewhere_) return;
    heldElsewhere_ = held;
    recorder_->setHeldElsewhere(isRefused());
    renderHeldElsewhere();
}

void HotkeyRow::setTakenBy(const QString& holder) {
    if (holder == takenBy_) return;
    takenBy_ = holder;
    recorder_->setHeldElsewhere(isRefused());
    renderHeldElsewhere();
}

// Being held elsewhere wins over being taken: "Another program or the system holds Super+F10."
// rather than naming the other row.
QString HotkeyRow::heldElsewhereText() const {
    const auto& bindings = store_.bindings.value();
    const auto binding = bindings.find(action_);
    const QString shortcut = binding == bindings.end() ? QStringLiteral("this shortcut")
                                                       : QString::fromStdString(binding->second.displayString());
    if (heldElsewhere_) return QStringLiteral("Another program or the system holds %1.").arg(shortcut);
    return QStringLiteral("%1 already uses %2.").arg(takenBy_, shortcut);
}

void HotkeyRow::renderHeldElsewhere() {
    if (isRefused()) {
        shownHeldText_ = heldElsewhereText();
        setNotice(shownHeldText_);
        return;
    }
    // Another notice given since stays.
    if (!shownHeldText_.isEmpty() && notice() == shownHeldText_) clearNotice();
    // Forgotten in both cases, so a later render does not take back a notice this row never
    // showed.
    shownHeldText_.clear();
}

void HotkeyRow::render() {
    // The binding named may have changed since the service told.
    if (isRefused() && notice() == shownHeldText_) renderHeldElsewhere();
    const auto index = referenceLevelIndex(action_);
    if (!index) return;  // the other rows keep the name they were built with
    const auto& references = store_.referenceLevels.value();
    // A recall beyond the end of the saved references falls back to the action's own name.
    if (*index < static_cast<int>(references.size()))
        row_->setLabel(QStringLiteral("Recall: ") +
                       QString::fromStdString(references[static_cast<std::size_t>(*index)].label));
    else row_->setLabel(text(displayName(action_)));
}

std::optional<double> HotkeyRow::firstBaseline() const { return row_->firstBaseline(); }

}  // namespace quillmark
