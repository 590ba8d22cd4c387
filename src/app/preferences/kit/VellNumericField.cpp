#include "app/preferences/kit/VellNumericField.h"

#include "app/preferences/kit/KitLook.h"

#include <QLineEdit>

namespace quillmark {

VellNumericField::VellNumericField(const QString& prompt, double width, QWidget* parent)
    : VellTextField(prompt, width, KitLook::monoFont(12), Qt::AlignRight, parent) {
    // editingFinished: Return, or the focus leaving after an edit; a typed value is never left uncommitted.
    connect(&lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (onSubmit) onSubmit();
    });
}

}  // namespace quillmark
