#pragma once
#include <QString>
#include <map>
#include <string>

namespace driftsort {

class Log;

// Windows face names the printed lists ask for, mapped to an installed face
// of the same style, so that the metrics are those of a Song face. Each
// mapping is logged once, at its first use.
class SongFaces {
public:
    explicit SongFaces(Log& log) : log_(log) {}
    QString Family(const std::string& windowsName);
    // SimSun's cell is exactly one em high, without internal leading; a face
    // standing in for it keeps that height, so that 42 lines at 20 points
    // still fill one A4 page (the installed faces are about 5 % taller).
    static bool IsSongName(const std::string& name);

private:
    Log& log_;
    std::map<std::string, QString> chosen_;
};

}  // namespace driftsort
