/*
 * Shows the program's message boxes and file dialogs through Qt, behind an interface whose
 * implementation can be exchanged. Callers ask dialogs() each time and get the installed object
 * or, without one, a built-in Qt version. Each call runs a modal dialog to its end and turns Qt's
 * answer into the interface's own values.
 */
#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qm::app {

namespace {

// Not owned: whoever installs an object must put nullptr back before destroying it.
Dialogs* installed = nullptr;

QMessageBox::Icon qtIcon(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information: return QMessageBox::Information;
    case Dialogs::Icon::Warning: return QMessageBox::Warning;
    case Dialogs::Icon::Error: return QMessageBox::Critical;
    case Dialogs::Icon::Question: return QMessageBox::Question;
    case Dialogs::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

void prepare(QFileDialog& dialog, const Dialogs::FileRequest& request)
{
    dialog.setWindowTitle(request.title);
    dialog.setNameFilters(request.filters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
}

}  // namespace

Dialogs::Button QtDialogs::message(QWidget* parent, Icon icon, const QString& text, Buttons buttons)
{
    QMessageBox box(qtIcon(icon), QStringLiteral("Quillmere"), text, QMessageBox::NoButton, parent);
    struct Pair {
        Button ours;
        QMessageBox::StandardButton qt;
    };
    for (const Pair& p : {Pair{Yes, QMessageBox::Yes}, Pair{No, QMessageBox::No}, Pair{Ok, QMessageBox::Ok},
                          Pair{Cancel, QMessageBox::Cancel}}) {
        if (buttons.testFlag(p.ours))
            box.addButton(p.qt);
    }
    // Without any flag the box still gets a button to close it.
    if (buttons == Buttons())
        box.addButton(QMessageBox::Ok);
    const int answer = box.exec();
    switch (answer) {
    case QMessageBox::Yes: return Yes;
    case QMessageBox::No: return No;
    case QMessageBox::Cancel: return Cancel;
    default: break;
    }
    // Closed by its close box or Escape: the gentlest answer the box offered.
    if (answer != QMessageBox::Ok) {
        // Cancel goes before No: a box with Yes, No and Cancel gives Cancel, one with Yes and No
        // gives No.
        if (buttons.testFlag(Cancel))
            return Cancel;
        if (buttons.testFlag(No))
            return No;
    }
    return Ok;
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileRequest& request)
{
    QFileDialog dialog(parent);
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Limits what can be changed from within the dialog, such as renaming files; it does not
    // decide how the chosen file is opened later.
    if (request.readOnly)
        dialog.setOption(QFileDialog::ReadOnly, true);
    // The second test keeps constFirst() from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileRequest& request)
{
    QFileDialog dialog(parent);
    prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's option is the negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

Dialogs& dialogs()
{
    static QtDialogs qt;
    return installed ? *installed : qt;
}

void installDialogs(Dialogs* d) { installed = d; }

}  // namespace qm::app
