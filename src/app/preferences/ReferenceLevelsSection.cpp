/*
 * Builds the "Reference levels" section: three rows, each with a name field, a level readout and
 * Set and Clear buttons, above a caption. Every row callback changes one entry of the stored
 * reference list through editReference. That method copies the whole list, edits the entry at the
 * row's index and writes the list back. An index past the list's end is ignored, so a row with no
 * stored entry never creates one. render fills each row from the store and the monitor snapshot.
 */
#include "app/preferences/ReferenceLevelsSection.h"

#include "app/look/LevelFormatter.h"
#include "app/preferences/MonoLabel.h"
#include "app/preferences/PreferencesRules.h"
#include "app/preferences/kit/Caption.h"
#include "app/preferences/kit/VellButton.h"
#include "app/preferences/kit/VellLabelField.h"
#include "app/settings/PreferencesStore.h"
#include "core/MonitorStateStore.h"

#include <QHBoxLayout>

namespace quillmark {

namespace {

constexpr double kLabelFieldWidth = 150;
constexpr int kReferenceRowSpacing = 10;
constexpr int kReferenceRowHeight = 24;
constexpr int kMinimumReferenceGap = 8;

const QString kReferenceCaption = QStringLiteral(
    "Name each preset, then press Set to capture the monitor’s current level. Recall it any time from the tray "
    "menu or a hotkey.");

}  // namespace

ReferenceLevelsSection::ReferenceLevelsSection(PreferencesStore& store, MonitorStateStore& monitorStore,
                                               QWidget* parent)
    : SectionBox(QStringLiteral("Reference levels"), parent), store_(store), monitorStore_(monitorStore) {
    for (int index = 0; index < 3; ++index) addContent(makeReferenceLevelRow(index));
    auto* caption = new Caption(kReferenceCaption);
    caption->setObjectName(QStringLiteral("referenceCaption"));
    addContent(caption);
}

QWidget* ReferenceLevelsSection::makeReferenceLevelRow(int index) {
    auto* row = new VellWidget;
    row->setMinimumHeight(kReferenceRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kReferenceRowSpacing);
    const QString number = QString::number(index + 1);
    ReferenceRow parts{new VellLabelField(QStringLiteral("Reference ") + number, kLabelFieldWidth),
                       new MonoLabel(QString(), 12, HUDTokens::fgMuted), new VellButton(QStringLiteral("Set"), false),
                       new VellButton(QStringLiteral("Clear"), false)};
    parts.label->setObjectName(QStringLiteral("referenceLabel") + number);
    parts.level->setObjectName(QStringLiteral("referenceLevel") + number);
    parts.set->setObjectName(QStringLiteral("referenceSet") + number);
    parts.clear->setObjectName(QStringLiteral("referenceClear") + number);
    layout->addWidget(parts.label, 0, Qt::AlignVCenter);
    // The spacing of 8 − 10 = −2 offsets part of the layout's own 10-point spacing, so the gap
    // after the label can come out narrower than the gaps between the other parts.
    layout->addSpacing(kMinimumReferenceGap - kReferenceRowSpacing);
    layout->addStretch(1);
    layout->addWidget(parts.level, 0, Qt::AlignVCenter);
    layout->addWidget(parts.set, 0, Qt::AlignVCenter);
    layout->addWidget(parts.clear, 0, Qt::AlignVCenter);

    VellLabelField* label = parts.label;
    // The label is cut to the rule's limit before storing. If cutting changed it, the field is
    // rewritten so that it shows what was stored.
    label->onWrite = [this, index, label](const QString& typed) {
        const QString cut = PreferencesRules::cutLabel(typed);
        if (cut != typed) label->setText(cut);
        editReference(index, [&cut](ReferenceLevel& reference) { reference.label = cut.toStdString(); });
    };
    parts.set->action = [this, index] {
        // Set stores the level the monitor reads at the moment of the press. Nothing is stored
        // when the snapshot has no level.
        const auto level = monitorStore_.snapshot().levelDB;
        if (!level) return;  // drawn enabled before the level went away
        editReference(index, [level](ReferenceLevel& reference) { reference.level = level; });
    };
    parts.clear->action = [this, index] {
        editReference(index, [](ReferenceLevel& reference) { reference.level.reset(); });
    };
    // Rows are built in order 0, 1, 2, so a row's position in referenceRows_ equals the index its
    // callbacks capture.
    referenceRows_.push_back(parts);
    return row;
}

void ReferenceLevelsSection::render() {
    const auto& references = store_.referenceLevels.value();
    const bool levelKnown = monitorStore_.snapshot().levelDB.has_value();
    for (std::size_t index = 0; index < referenceRows_.size(); ++index) {
        const ReferenceRow& row = referenceRows_[index];
        // The stored list may be shorter than the rows; a row with no entry shows an empty name
        // and "Not set", with Clear disabled.
        const bool exists = index < references.size();
        const bool hasLevel = exists && references[index].level.has_value();
        row.label->setText(exists ? QString::fromStdString(references[index].label) : QString());
        row.level->setText(referenceLevelText(static_cast<int>(index)));
        row.level->setColour(hasLevel ? HUDTokens::amber : HUDTokens::fgMuted);
        // Set is enabled whenever a monitor level is known, even for a row with no stored entry,
        // where pressing it changes nothing.
        row.set->setEnabled(levelKnown);
        row.clear->setEnabled(hasLevel);
    }
}

QString ReferenceLevelsSection::referenceLevelText(int index) const {
    const auto& references = store_.referenceLevels.value();
    if (index < 0 || index >= static_cast<int>(references.size())) return QStringLiteral("Not set");
    const auto& level = references[static_cast<std::size_t>(index)].level;
    if (!level) return QStringLiteral("Not set");
    // The formatter gets 0 while the SPL readout is off, and the stored SPL reference while it is
    // on.
    const double reference = store_.splReadoutEnabled.value() ? store_.splReferenceAt0dBFS.value() : 0;
    return QString::fromStdString(LevelFormatter::savedLevel(*level, reference));
}

void ReferenceLevelsSection::editReference(int index, const std::function<void(ReferenceLevel&)>& edit) {
    // The list is edited as a copy and set back whole, so the store sees a single change per edit.
    auto references = store_.referenceLevels.value();
    if (index < 0 || index >= static_cast<int>(references.size())) return;
    edit(references[static_cast<std::size_t>(index)]);
    store_.referenceLevels.set(std::move(references));
}

}  // namespace quillmark
