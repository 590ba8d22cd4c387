#include "app/dialogs/NoticeDialog.h"

#include "app/dialogs/ConsentDialog.h"
#include "app/dialogs/DialogWindow.h"

namespace quillmark {

namespace {

constexpr int kAcknowledged = 1000;

}  // namespace

void NoticeDialog::run(const QString& title, const QString& message, HUDAppearance appearance) {
    auto panel = std::make_unique<DialogPanel>(title, message);
    // A notice may name a path or an error the user wants to paste elsewhere.
    panel->message().setSelectable(true);
    DialogWindow window(std::move(panel), ConsentDialog::width);
    DialogButton& ok = window.panel().addButton(DialogButton::primary(QStringLiteral("OK")));
    QObject::connect(&ok, &DialogButton::clicked, &window, [&window] { window.stopModal(kAcknowledged); });
    window.setDefaultButton(&ok);
    window.setCancelButton(&ok);
    window.runModal(appearance);
}

}  // namespace quillmark
