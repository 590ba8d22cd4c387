#pragma once

#include "app/hotkeys/HotkeyAction.h"
#include "app/hotkeys/HotkeySuspension.h"
#include "app/preferences/kit/SectionBox.h"

#include <functional>
#include <map>
#include <set>

namespace quillmark {

class HotkeyRecorderField;
class HotkeyRow;
class PreferencesStore;

// The "Hotkeys" section: one HotkeyRow per action in case order, in three groups (monitor switches,
// volume steps, recalls) parted by rules. It suspends the global hotkeys when the first of its shortcut
// fields starts recording and resumes them when the last one stops, and marks the bindings another
// program holds and those another action here holds. A recording ends when the window loses the activation (a click on the desktop or
// another program). Main thread only.
class HotkeysSection : public SectionBox {
public:
    HotkeysSection(PreferencesStore& store, HotkeySuspension suspension, QWidget* parent = nullptr);

    // Called when a row's notice comes, changes or goes.
    std::function<void()> onNoticesChanged;

    HotkeyRow& row(HotkeyAction action) const { return *rows_.at(action); }
    HotkeyRecorderField& recorder(HotkeyAction action) const;

    // Brings the rows in line with the store. Of two actions on one combination only the first in
    // registration order gets it; the row of the other names that one.
    void render();
    // Ends every recording without storing anything.
    void stopRecording();
    // Takes back every row's word on a key its recorder could not use.
    void clearUnusableKeyNotices();
    // The rows of `actions` say that another program or the system holds their binding; the others
    // do not.
    void showHeldElsewhere(const std::set<HotkeyAction>& actions);

protected:
    bool event(QEvent* event) override;

private:
    void recordingChanged(bool recording);
    void showTakenBindings();

    PreferencesStore& store_;
    std::map<HotkeyAction, HotkeyRow*> rows_;  // children of this section
    HotkeySuspension suspension_;
    int recordings_ = 0;
};

}  // namespace quillmark
