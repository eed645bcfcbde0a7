#include "common/ProfileFile.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FileText.h"
#include "TempFolder.h"

namespace driftsort {
namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
protected:
    fs::path Put(const std::string& content, const std::string& name = "settings.ini")
    {
        const fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    static std::string Content(const fs::path& file) { return test::FileText(file); }
    std::vector<std::string> DirEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempFolder temp_;
    fs::path dir_ = temp_.Path();
};

TEST_F(ProfileFileTest, Reads)
{
    // One file holds all the oddities together, so the cases also show that a strange line does
    // not disturb the lines after it: "Port" and "Data" are still found among comments, a line
    // without an equals sign and a padded section header.
    const std::string content =
        "orphan=before any section\n"
        "; a comment line\n"
        "[Station]\n"
        "Port=768\n"
        "  Name  =   Bench 3  \n"
        "Title=\"  quoted  \"\n"
        "Half=\"only left\n"
        "Empty=\n"
        "Url=a=b=c\n"
        ";Hidden=1\n"
        "   ;Also=1\n"
        "no equals sign\n"
        "Port=second copy is ignored\n"
        "  [  Paths  ]  \n"
        "Data=/var/lib/x\n"
        "[Station]\n"
        "Later=ignored, only the first section of a name counts\n"
        "[试验]\n"
        "键=值\n";
    const ProfileFile profile(Put(content));

    struct Case {
        std::string section, key;
        std::optional<std::string> expected;
    };
    // An absent entry is nullopt, while "Empty=" is present with the value "". Section and key
    // match in any letter case. Just the first equals sign splits a line, so "Url=a=b=c" gives
    // "a=b=c". "Later" is absent because it stands in the second [Station], and "orphan" cannot be
    // reached even with an empty section name.
    const std::vector<Case> cases = {
        {"Station", "Port", "768"},
        {"STATION", "port", "768"},
        {"station", "NAME", "Bench 3"},
        {"Station", "Title", "  quoted  "},
        {"Station", "Half", "\"only left"},
        {"Station", "Empty", ""},
        {"Station", "Url", "a=b=c"},
        {"Station", "Hidden", std::nullopt},
        {"Station", ";Hidden", std::nullopt},
        {"Station", "Also", std::nullopt},
        {"Station", "no equals sign", std::nullopt},
        {"Station", "Data", std::nullopt},
        {"Station", "Later", std::nullopt},
        {"Station", "orphan", std::nullopt},
        {"", "orphan", std::nullopt},
        {"paths", "data", "/var/lib/x"},
        {"Missing", "Port", std::nullopt},
        {"Station", "Missing", std::nullopt},
        {"试验", "键", "值"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key);
        EXPECT_EQ(profile.Read(c.section, c.key), c.expected);
    }
}

TEST_F(ProfileFileTest, ReadDropsOneMatchingPairOfQuotes)
{
    struct Case {
        std::string stored, expected;
    };
    // Outer blanks go first, then one pair of equal quotes: "  'abc'  " becomes "abc", but "'
    // spaced '" keeps its inner blanks. A single quote character is not a pair and stays.
    // "''abc''" loses one layer and becomes "'abc'", and quotes of two kinds, as in "'abc\"", are
    // left alone.
    const std::vector<Case> cases = {
        {"'abc'", "abc"}, {"\"abc\"", "abc"}, {"  'abc'  ", "abc"}, {"' spaced '", " spaced "},   {"''", ""},
        {"\"\"", ""},     {"'", "'"},         {"\"", "\""},         {"'abc\"", "'abc\""},         {"\"abc'", "\"abc'"},
        {"'abc", "'abc"}, {"abc'", "abc'"},   {"''abc''", "'abc'"}, {"\"'nested'\"", "'nested'"}, {"'a'b'", "a'b"},
        {"it's", "it's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case overwrites the same settings.ini and reads it through a new object, so nothing
        // carries over from the case before.
        EXPECT_EQ(ProfileFile(Put("[A]\nk=" + c.stored + "\n")).Read("A", "k"), c.expected);
    }
}

TEST_F(ProfileFileTest, ReadsCrlfAndBom)
{
    // The mark stands directly before "[Main]", so a reader that took it as text would not
    // recognise the first section. The carriage return must not end up in "25", and the last line
    // has to count although no newline follows it.
    const ProfileFile profile(Put("\xEF\xBB\xBF[Main]\r\nPort = 25 \r\n\r\n[Other]\r\nPort=3"));
    EXPECT_EQ(profile.Read("main", "port"), "25");
    EXPECT_EQ(profile.Read("Other", "Port"), "3");
}

TEST_F(ProfileFileTest, MissingOrUnreadableFileReadsAsMissing)
{
    // Neither constructing the object nor reading throws here. A caller cannot tell a missing file
    // from a missing key, and gets nullopt for both.
    EXPECT_EQ(ProfileFile(dir_ / "absent.ini").Read("A", "b"), std::nullopt);
    fs::create_directory(dir_ / "folder.ini");
    EXPECT_EQ(ProfileFile(dir_ / "folder.ini").Read("A", "b"), std::nullopt);
}

TEST_F(ProfileFileTest, WriteChangesOnlyTheOneLine)
{
    struct Case {
        std::string name, before, section, key, value, after;
    };
    // A replaced line keeps its indentation and key spelling but loses the blanks around the
    // equals sign: "  PORT = 1 " becomes "  PORT=768". Added lines take over the file's line
    // ending. A new section is set off by one blank line, which is not doubled when the file
    // already ends with one and is left out when the file is empty.
    const std::vector<Case> cases = {
        {"replace keeps key spelling and other lines",
         "; top\n[Station]\n  PORT = 1 \n\n; note\nName=x\n[Other]\nPort=9\n", "station", "port", "768",
         "; top\n[Station]\n  PORT=768\n\n; note\nName=x\n[Other]\nPort=9\n"},
        {"replace only the first of two entries", "[A]\nk=1\nk=2\n", "A", "K", "3", "[A]\nk=3\nk=2\n"},
        {"add to section after its last non-blank line", "[A]\nx=1\n\n\n[B]\ny=2\n", "a", "New", "v",
         "[A]\nx=1\nNew=v\n\n\n[B]\ny=2\n"},
        {"add to empty last section without final newline", "[A]\nx=1\n[B]", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"add to section keeps CRLF", "[A]\r\nx=1\r\n\r\n[B]\r\n", "A", "k", "v", "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\n"},
        {"new section at end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new section after missing final newline", "[A]\r\nx=1", "B", "k", "v", "[A]\r\nx=1\r\n\r\n[B]\r\nk=v\r\n"},
        {"new section after blank line", "[A]\nx=1\n\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"keys before any section are not the section's", "k=0\n", "S", "k", "1", "k=0\n\n[S]\nk=1\n"},
        {"BOM and header on the first line", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "2", "\xEF\xBB\xBF[A]\r\nk=2\r\n"},
        {"BOM before a key on the first line", "\xEF\xBB\xBFk=1\n", "A", "k", "2", "\xEF\xBB\xBFk=1\n\n[A]\nk=2\n"},
        {"empty file", "", "A", "k", "v", "[A]\nk=v\n"},
        {"only a BOM", "\xEF\xBB\xBF", "A", "k", "v", "\xEF\xBB\xBF\n[A]\nk=v\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Put(c.before);
        ProfileFile profile(file);
        profile.Write(c.section, c.key, c.value);
        EXPECT_EQ(Content(file), c.after);
        // Reading through the object that wrote shows that the change is visible at once, without
        // constructing a new ProfileFile.
        EXPECT_EQ(profile.Read(c.section, c.key), c.value);
    }
    // All cases wrote to the same name, so a second entry here would be a temporary or backup file
    // left by one of them.
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(ProfileFileTest, WriteCreatesMissingFileAndReadsBack)
{
    // The first Write has to create the file. The fourth names the same entry as the first in
    // other letter case, so it must change the existing "Port=768" to "Port=25" and not add a
    // "PORT" line.
    ProfileFile profile(dir_ / "new.ini");
    profile.Write("Station", "Port", "768");
    profile.Write("Station", "Name", "Bench 3");
    profile.Write("Paths", "Data", "/var/lib/x");
    profile.Write("station", "PORT", "25");
    EXPECT_EQ(Content(profile.Path()), "[Station]\nPort=25\nName=Bench 3\n\n[Paths]\nData=/var/lib/x\n");
    EXPECT_EQ(profile.Read("Station", "Port"), "25");
    EXPECT_EQ(profile.Read("Paths", "Data"), "/var/lib/x");
}

TEST_F(ProfileFileTest, UnwritablePathThrowsAndKeepsEverything)
{
    // Parent is not a folder.
    ProfileFile underNull("/dev/null/x.ini");
    // A plain EXPECT_THROW would not show the message, and the message must name the path so that
    // a user can tell which file failed.
    try {
        underNull.Write("A", "k", "v");
        FAIL() << "no exception";
    } catch (const ProfileError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/null/x.ini"), std::string::npos) << e.what();
    }

    // Missing folder.
    EXPECT_THROW(ProfileFile(dir_ / "nowhere" / "x.ini").Write("A", "k", "v"), ProfileError);
    // Write creates a missing file but not a missing folder above it.
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

    // A folder where the file should be.
    const fs::path folder = dir_ / "folder.ini";
    fs::create_directory(folder);
    // The name contains a slash, so the file lands inside the folder. With content in it, a Write
    // that removed or replaced the folder would be noticed below.
    Put("keep", "folder.ini/inside.txt");
    try {
        ProfileFile(folder).Write("A", "k", "v");
        FAIL() << "no exception";
    } catch (const ProfileError& e) {
        EXPECT_NE(std::string(e.what()).find(folder.string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(Content(folder / "inside.txt"), "keep");
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"folder.ini"});
}

TEST_F(ProfileFileTest, InvalidInputThrowsAndKeepsFile)
{
    const std::string before = "[A]\nk=1\n";
    const fs::path file = Put(before);
    ProfileFile profile(file);
    struct Case {
        std::string section, key, value;
    };
    // A line break in any part would split the entry into two lines, "a=b" would be read back as
    // key "a", and "A]" would end the header early. The explicit length 4 keeps the NUL in the
    // string; built from the literal alone, it would stop after "nul" and be a valid value.
    const std::vector<Case> cases = {
        {"A", "k", "two\nlines"},
        {"A", "k", "cr\r"},
        {"A", "k\n", "v"},
        {"A\n", "k", "v"},
        {"A", "", "v"},
        {"A", "  ", "v"},
        {"A", "a=b", "v"},
        {"", "k", "v"},
        {"A]", "k", "v"},
        {"A", "k", std::string("nul\0", 4)},
        // Names that would be written but never read back as themselves.
        {"A", " k", "v"},
        {"A", "k ", "v"},
        {"A", ";k", "v"},
        {"A", "[T]", "v"},
        {" A", "k", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key + "/" + c.value);
        EXPECT_THROW(profile.Write(c.section, c.key, c.value), ProfileError);
        // Checked after each case, so damage is reported for the input that caused it.
        EXPECT_EQ(Content(file), before);
    }
}

// File modes, symbolic links, owners, inodes and size limits are what these need.
#ifndef _WIN32
TEST_F(ProfileFileTest, WriteKeepsPermissionsAndFollowsLinks)
{
    const fs::path file = Put("[A]\nk=1\n");
    // This is mode 0640. A write that put a new file with default permissions in place of the old
    // one would normally show up as a different mode.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    fs::create_symlink(file, dir_ / "link.ini");
    ProfileFile(dir_ / "link.ini").Write("A", "k", "2");
    // Renaming a new file over the link's path would turn the link into a plain file and leave the
    // real one with k=1. Both this check and the next are needed to rule that out.
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
    EXPECT_EQ(Content(file), "[A]\nk=2\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ProfileFileTest, FailedWriteKeepsOldContent)
{
    const std::string before = "[WORKING]\nDEFAULTPROJECT=/old/NewTest_N.SPJ\nOther=1\n";
    const fs::path file = Put(before);
    // A file size limit makes the write fail past a point, as a full disk would.
    struct FileSizeLimit {
        rlimit saved{};
        void (*handler)(int) = nullptr;
        explicit FileSizeLimit(rlim_t bytes)
        {
            getrlimit(RLIMIT_FSIZE, &saved);
            // SIGXFSZ ends the process by default. Ignoring it before the limit is lowered turns
            // an oversized write into an ordinary error that ProfileFile can report.
            handler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            // Just the soft limit is lowered. The hard limit stays, so the destructor can raise
            // the soft one again without special rights.
            limited.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limited);
        }
        // Restoring in the destructor covers the paths out through an exception and through FAIL,
        // which returns from the test. The limit goes back before the signal handler, so the
        // default action cannot strike while the low limit holds.
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, handler);
        }
    };
    {
        // The old content has 52 bytes, so the limit is 60. The new value replaces 18 bytes by 200
        // and needs 234, so the write starts but cannot finish. The inner block lifts the limit
        // before the checks that follow.
        const FileSizeLimit limit(before.size() + 8);
        try {
            ProfileFile(file).Write("WORKING", "DEFAULTPROJECT", std::string(200, 'x'));
            FAIL() << "no exception";
        } catch (const ProfileError& e) {
            EXPECT_NE(std::string(e.what()).find("old content was kept"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Content(file), before);
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"settings.ini"});
}

// Tests that mean most for a user who is not root, who cannot write through
// file and folder modes. The build's test step runs this suite a second time
// as such a user.
class ProfileFileAsUserTest : public ProfileFileTest {};

TEST_F(ProfileFileAsUserTest, ReadOnlyFileThrowsAndKeepsFile)
{
    if (geteuid() == 0) GTEST_SKIP() << "root bypasses file modes";
    const std::string before = "; keep me\n[A]\nk=1\n";
    const fs::path file = Put(before);
    // Only the file is read-only; its folder still lets the user create and rename entries. A
    // write that replaced the file through the folder would succeed, and this test demands a
    // refusal instead.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    try {
        ProfileFile(file).Write("A", "k", "2");
        FAIL() << "no exception";
    } catch (const ProfileError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(Content(file), before);
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"settings.ini"});
}

// A host installed under /opt or Program Files: its settings file is writable,
// its folder is not.
TEST_F(ProfileFileAsUserTest, PanmereIniInReadOnlyFolderIsWrittenInPlaceKeepingOwnerModeAndLinks)
{
    const fs::path file =
        Put("; host settings\r\n[WORKING]\r\nDEFAULTPROJECT=C:\\old\\NewTest_N.SPJ\r\nSpeed=3\r\n", "PANMERE.INI");
    const fs::path link = dir_ / "linked.ini";
    // A hard link is a second name for the same file. If Write put a new file under the first
    // name, this name would still show the old content.
    fs::create_hard_link(file, link);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    // Root owns what it creates; hand the file to someone else so that a
    // replaced file would show as a changed owner.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    // The mode becomes 0555 only now, because creating the file and its link needs write
    // permission on the folder. TearDown gives the owner's rights back.
    fs::permissions(dir_,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // Root passes the access check whatever the mode says, so the check means something only for
    // other users.
    if (geteuid() != 0) {
        ASSERT_NE(access(dir_.c_str(), W_OK), 0) << "the folder should be read-only";
    }

    // Taken after the mode and owner were changed, so it is the state that the writes must
    // preserve.
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ProfileFile profile(file);
    struct Case {
        std::string value, after;
    };
    // The first value is longer than the stored one and the second is shorter. Writing in place
    // must also cut the file: otherwise the end of the longer content would remain behind
    // "Speed=3" after the second write.
    const std::vector<Case> cases = {
        {"/opt/driftsort/a longer folder name/NewTest_N.SPJ",
         "; host settings\r\n[WORKING]\r\nDEFAULTPROJECT=/opt/driftsort/a longer folder "
         "name/NewTest_N.SPJ\r\nSpeed=3\r\n"},
        {"/d/N.SPJ", "; host settings\r\n[WORKING]\r\nDEFAULTPROJECT=/d/N.SPJ\r\nSpeed=3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        profile.Write("WORKING", "DEFAULTPROJECT", c.value);
        EXPECT_EQ(Content(file), c.after);
        EXPECT_EQ(Content(link), c.after);
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        // The same inode number proves that the file was written in place. The link count of 2
        // below shows that neither name was detached from it.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, 2u);
    }
    EXPECT_EQ(DirEntries(), (std::vector<std::string>{"PANMERE.INI", "linked.ini"}));
}

#endif

}  // namespace
}  // namespace driftsort
