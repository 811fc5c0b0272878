#pragma once
// Qt's own texts (standard buttons, the file dialog, context menus of edit boxes) in Chinese,
// to match the window.

class QCoreApplication;
class QTranslator;

namespace vantrel {

// Loads qtbase_zh_CN from Qt's translations folder (Debian: qt6-translations-l10n) and installs
// it on the application, which owns it. Returns the installed translator, or nullptr when the
// file is missing or unreadable: Qt then speaks English and nothing else changes.
QTranslator* InstallChineseTranslations(QCoreApplication& app);

}  // namespace vantrel
