/*
 * Builds the hotkeys section as one row per action, in the order of allHotkeyActions, and wires
 * each row's recorder into the section. The recorders report when they start or stop recording.
 * The section counts these reports so that it suspends the global hotkeys once for the whole
 * stretch in which any field records. render() first lets every row draw its binding from the
 * store, then marks rows whose combination an earlier action already uses. Losing window
 * activation ends every recording.
 */
#include "app/preferences/HotkeysSection.h"

#include "app/preferences/HorizontalRule.h"
#include "app/preferences/HotkeyRecorderField.h"
#include "app/preferences/HotkeyRow.h"
#include "app/settings/PreferencesStore.h"

#include <QEvent>

#include <utility>

namespace quillmark {

HotkeysSection::HotkeysSection(PreferencesStore& store, HotkeySuspension suspension, QWidget* parent)
    : SectionBox(QStringLiteral("Hotkeys"), parent), store_(store), suspension_(std::move(suspension)) {
    for (HotkeyAction action : allHotkeyActions) {
        // These two actions start the later groups, so a rule goes in just above each of their
        // rows.
        if (action == HotkeyAction::volumeUpFine || action == HotkeyAction::recallReference1)
            addContent(new HorizontalRule);
        auto* row = new HotkeyRow(action, store);
        // A recorder that starts recording drops its row's notice about an unusable key before it
        // is counted.
        row->recorder().onRecordingChanged = [this, row](bool recording) {
            // A new recording takes back the word on the key the last one could not use.
            if (recording) row->clearUnusableKeyNotice();
            recordingChanged(recording);
        };
        row->recorder().onUnusableKey = [row](const QString& message) { row->setNotice(message); };
        row->onNoticeChanged = [this] {
            if (onNoticesChanged) onNoticesChanged();
        };
        // rows_ is keyed by action, so row() and showTakenBindings find a row directly; at()
        // throws for an action with no row.
        rows_[action] = row;
        addContent(row);
    }
}

HotkeyRecorderField& HotkeysSection::recorder(HotkeyAction action) const { return row(action).recorder(); }

void HotkeysSection::render() {
    for (auto& [action, row] : rows_) row->render();
    // The taken marks are set only after every row has rendered its own binding.
    showTakenBindings();
}

void HotkeysSection::showTakenBindings() {
    const auto& bindings = store_.bindings.value();
    const auto sameKeys = [](const HotkeyBinding& a, const HotkeyBinding& b) {
        // Two bindings collide when both the key code and the modifier mask are equal.
        return a.keyCode == b.keyCode && a.carbonModifiers == b.carbonModifiers;
    };
    // The hotkeys are registered in this order, and a combination already registered is refused.
    for (std::size_t i = 0; i < allHotkeyActions.size(); ++i) {
        const auto own = bindings.find(allHotkeyActions[i]);
        QString holder;
        // Only earlier actions are searched, and the search stops at the first match. If actions
        // 0, 2 and 3 share a combination, rows 2 and 3 both name row 0, and row 0 names no one.
        for (std::size_t j = 0; own != bindings.end() && j < i && holder.isEmpty(); ++j) {
            const auto other = bindings.find(allHotkeyActions[j]);
            if (other != bindings.end() && sameKeys(other->second, own->second))
                holder = rows_.at(allHotkeyActions[j])->label();
        }
        // Every row gets a call, with an empty holder when its action is unbound or unshared.
        rows_.at(allHotkeyActions[i])->setTakenBy(holder);
    }
}

void HotkeysSection::stopRecording() {
    for (auto& [action, row] : rows_) row->recorder().stopRecording();
}

void HotkeysSection::clearUnusableKeyNotices() {
    for (auto& [action, row] : rows_) row->clearUnusableKeyNotice();
}

void HotkeysSection::showHeldElsewhere(const std::set<HotkeyAction>& actions) {
    // Rows whose action is missing from `actions` are set back to false.
    for (auto& [action, row] : rows_) row->setHeldElsewhere(actions.count(action) > 0);
}

bool HotkeysSection::event(QEvent* event) {
    // Keys pressed in another window never reach a field here, and the hotkeys stay off while one records.
    if (event->type() == QEvent::WindowDeactivate) stopRecording();
    return SectionBox::event(event);
}

void HotkeysSection::recordingChanged(bool recording) {
    // The counter changes the suspension only on its edges. Two fields starting give 0→1, which
    // suspends, then 1→2, which does nothing. Stopping gives 2→1, which does nothing, then 1→0,
    // which resumes. An unset suspend or resume callback is skipped.
    const int before = recordings_;
    recordings_ += recording ? 1 : -1;
    if (before == 0 && recordings_ > 0 && suspension_.suspend) suspension_.suspend();
    if (before > 0 && recordings_ == 0 && suspension_.resume) suspension_.resume();
}

}  // namespace quillmark
