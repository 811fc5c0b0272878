#pragma once
// The command line's messages and progress in the user's language: English in the source, the
// translations under translations/ (Qt's .ts), loaded by main for the user's locale. Column
// titles and JSON keys are data and stay as they are.

#include <QCoreApplication>
#include <QString>
#include <string>
#include <string_view>

// The translation context of every message of vantrel-cli. Outside the project's namespace so
// that the context lupdate records and the one the program looks up are the same name.
class VantrelCli {
    Q_DECLARE_TR_FUNCTIONS(VantrelCli)
};

namespace vantrel::cli {

inline std::string Utf8(const QString& text) { return text.toStdString(); }
inline QString Q(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace vantrel::cli
