/*
 * Starts a program detached through QProcess without arguments, throwing when the start fails; its
 * exit is not followed.
 */
#include "host/qt/QtProcessLauncher.h"

#include <QProcess>
#include <QString>
#include <stdexcept>

namespace driftsort {

void QtProcessLauncher::Start(const std::filesystem::path& program)
{
    const QString path = QString::fromStdString(program.string());
    if (!QProcess::startDetached(path, {})) throw std::runtime_error("cannot start " + program.string());
}

}  // namespace driftsort
