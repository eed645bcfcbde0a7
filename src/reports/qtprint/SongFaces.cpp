/*
 * Maps a Windows face name to the family to print with. A Song name takes the first installed
 * family of SongFamilies, another name stays as it is; the answer is kept in chosen_, so that
 * later calls for the same name neither search nor log again.
 */
#include "reports/qtprint/SongFaces.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include "common/Log.h"

namespace driftsort {

namespace {

// Song (Ming) faces, the closest first; fonts-arphic-uming is the one the
// installation brings.
const QStringList SongFamilies{"AR PL UMing CN", "AR PL SungtiL GB", "Noto Serif CJK SC", "Source Han Serif SC",
                               "AR PL UMing TW"};

}  // namespace

bool SongFaces::IsSongName(const std::string& name)
{
    return name == "宋体" || name == "SimSun" || name == "新宋体" || name == "NSimSun";
}

QString SongFaces::Family(const std::string& windowsName)
{
    if (auto it = chosen_.find(windowsName); it != chosen_.end()) return it->second;
    QString family = QString::fromStdString(windowsName);
    if (IsSongName(windowsName)) {
        const auto installed = QFontDatabase::families();
        for (const auto& candidate : SongFamilies) {
            if (installed.contains(candidate)) {
                family = candidate;
                break;
            }
        }
    }
    // QFontInfo tells the family Qt really picks, which differs from the one asked for when that
    // is not installed.
    const QString used = QFontInfo(QFont(family)).family();
    if (used == family && family != QString::fromStdString(windowsName))
        log_.Info("printing",
                  "\"" + windowsName + "\" is printed with the installed face \"" + used.toStdString() + "\"");
    else if (used != family)
        log_.Warning("printing", "no Song face is installed for \"" + windowsName + "\" (fonts-arphic-uming); \"" +
                                     used.toStdString() + "\" is used instead");
    // The family asked for is kept, not the one Qt fell back to.
    chosen_[windowsName] = family;
    return family;
}

}  // namespace driftsort
