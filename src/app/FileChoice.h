#pragma once
// The program's file dialogs: open beside their window, never in an event loop of their own, so
// analyses and the rest of the window go on while the user chooses.

#include <QString>
#include <functional>

class QWidget;

namespace vantrel {

enum class FileUse {
    Save,         // a new file, or one to replace (the user confirms replacing)
    SaveOrAddTo,  // a file to write or to add to: an existing one is taken as it is
    Open,         // an existing file to read
};

// Shows the dialog and returns at once; `chosen` runs with the path once the user picks one,
// never when the user cancels.
void ChooseFile(QWidget* parent, const QString& title, const QString& start, const QString& filter,
                FileUse use, std::function<void(const QString&)> chosen);

}  // namespace vantrel
