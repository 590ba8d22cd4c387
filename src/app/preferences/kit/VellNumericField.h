#pragma once

#include "app/preferences/kit/VellTextField.h"

#include <functional>

namespace quillmark {

// A text field for numbers: monospaced, right-aligned; Return submits, and so does losing the focus, as
// Linux text fields do.
// Parsing is the caller's.
class VellNumericField : public VellTextField {
public:
    VellNumericField(const QString& prompt, double width, QWidget* parent = nullptr);

    // Called each time the user presses Return in the field or the focus leaves it after an edit; without
    // it neither does anything.
    std::function<void()> onSubmit;
};

}  // namespace quillmark
