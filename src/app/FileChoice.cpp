/*
 * Shows a file dialog without waiting for it and hands the picked path to a callback. The dialog
 * outlives the call and deletes itself when closed.
 */
#include "app/FileChoice.h"

#include <QFileDialog>
#include <utility>

namespace vantrel {

void ChooseFile(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                FileUse use, std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(parent, title, start, filter);
    dialog->setAcceptMode(use == FileUse::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (use == FileUse::Open) dialog->setFileMode(QFileDialog::ExistingFile);
    if (use == FileUse::SaveOrAddTo) dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // `parent` is the connection's context and must not be null; once it is destroyed, `chosen`
    // can no longer run.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, std::move(chosen));
    dialog->open();
}

}  // namespace vantrel
