/*
 * A checkbox bound to one boolean setting: it starts from the setting's value, writes each toggle
 * into it, then redraws from the stored value.
 */
#include "app/preferences/SettingCheckbox.h"

#include "base/Published.h"

namespace quillmark {

SettingCheckbox::SettingCheckbox(Published<bool>& setting, const char* name, QWidget* parent)
    : VellCheckbox(setting.value(), parent), setting_(setting) {
    setObjectName(QString::fromLatin1(name));
    onWrite = [this](bool on) {
        setting_.set(on);
        render();
    };
}

void SettingCheckbox::render() { setOn(setting_.value()); }

}  // namespace quillmark
