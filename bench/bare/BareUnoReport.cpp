#include "BareUnoReport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XProtectable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <osl/file.hxx>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using rtl::OUString;

namespace driftsort::bench {

namespace {

using Clock = std::chrono::steady_clock;

OUString Text(const std::string& utf8) { return OUString(utf8.data(), sal_Int32(utf8.size()), RTL_TEXTENCODING_UTF8); }
std::string Utf8(const OUString& text) { return rtl::OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr(); }

OUString Url(const std::filesystem::path& file)
{
    OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(Text(std::filesystem::absolute(file).string()), url) !=
        osl::FileBase::E_None)
        throw std::runtime_error("no file URL for " + file.string());
    return url;
}

beans::PropertyValue Property(const char* name, const Any& value)
{
    beans::PropertyValue p;
    p.Name = OUString::createFromAscii(name);
    p.Value = value;
    return p;
}

Reference<uno::XComponentContext> Local()
{
    static const Reference<uno::XComponentContext> context = [] {
        setenv("URE_BOOTSTRAP", "vnd.sun.star.pathname:" DRIFTSORT_BENCH_URE_DIR "/fundamentalrc", 0);
        return cppu::defaultBootstrap_InitialComponentContext();
    }();
    return context;
}

// The office in a process group of its own, killed with it unless it ended.
class Office {
public:
    Office(const std::filesystem::path& program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> args{program.string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const int e = posix_spawn(&pid_, argv[0], &files, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
        if (e != 0) throw std::runtime_error("cannot start " + program.string());
    }
    ~Office() { Kill(); }
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    // The exit status once it ended, else nothing.
    std::optional<int> Ended()
    {
        if (!status_ && waitpid(pid_, &waited_, WNOHANG) == pid_) status_ = waited_;
        return status_;
    }
    bool WaitUntil(Clock::time_point until)
    {
        while (!Ended()) {
            if (Clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    void Kill()
    {
        if (Ended()) return;
        kill(-pid_, SIGKILL);
        waitpid(pid_, &waited_, 0);
        status_ = waited_;
    }

private:
    pid_t pid_ = -1;
    int waited_ = 0;
    std::optional<int> status_;
};

Sequence<Sequence<Any>> Block(const std::vector<std::vector<std::optional<double>>>& rows)
{
    Sequence<Sequence<Any>> data(sal_Int32(rows.size()));
    for (sal_Int32 r = 0; r < data.getLength(); ++r) {
        const auto& row = rows[r];
        Sequence<Any> line(sal_Int32(row.size()));
        for (sal_Int32 c = 0; c < line.getLength(); ++c)
            line.getArray()[c] = row[c] ? Any(*row[c]) : Any(OUString());
        data.getArray()[r] = line;
    }
    return data;
}

void Write(const Reference<sheet::XSpreadsheet>& sheet, int row, int column,
           const std::vector<std::vector<std::optional<double>>>& rows)
{
    if (rows.empty() || rows.front().empty()) return;
    const sal_Int32 left = column - 1, top = row - 1;
    Reference<sheet::XCellRangeData> range(
        sheet->getCellRangeByPosition(left, top, left + sal_Int32(rows.front().size()) - 1,
                                      top + sal_Int32(rows.size()) - 1),
        uno::UNO_QUERY_THROW);
    range->setDataArray(Block(rows));
}

// A formula read from an .xls has no result type: entered again, one that
// gives a text stores it instead of 0.
void EnterFormulasAgain(const Reference<sheet::XSpreadsheet>& sheet)
{
    Reference<sheet::XCellRangesQuery> query(sheet, uno::UNO_QUERY_THROW);
    Reference<container::XIndexAccess> ranges(query->queryFormulaCells(sheet::FormulaResult::STRING),
                                              uno::UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < ranges->getCount(); ++i) {
        Reference<sheet::XCellRangeFormula> range(ranges->getByIndex(i), uno::UNO_QUERY_THROW);
        range->setFormulaArray(range->getFormulaArray());
    }
}

void Fill(const Reference<frame::XDesktop2>& desktop, const BareReportWork& w)
{
    Reference<frame::XComponentLoader> loader(desktop, uno::UNO_QUERY_THROW);
    // Hidden, no macros, no update of links: the least the office must do to load it.
    Sequence<beans::PropertyValue> load(3);
    load.getArray()[0] = Property("Hidden", Any(true));
    load.getArray()[1] = Property("MacroExecutionMode", Any(sal_Int16(0)));
    load.getArray()[2] = Property("UpdateDocMode", Any(sal_Int16(0)));
    Reference<lang::XComponent> document = loader->loadComponentFromURL(Url(w.templateFile), "_blank", 0, load);
    if (!document.is()) throw std::runtime_error("the office cannot open " + w.templateFile.string());
    Reference<beans::XPropertySet>(document, uno::UNO_QUERY_THROW)->setPropertyValue("IsUndoEnabled", Any(false));
    Reference<container::XIndexAccess> sheets(
        Reference<sheet::XSpreadsheetDocument>(document, uno::UNO_QUERY_THROW)->getSheets(), uno::UNO_QUERY_THROW);
    Reference<sheet::XSpreadsheet> first(sheets->getByIndex(0), uno::UNO_QUERY_THROW);
    Reference<util::XProtectable> protection(first, uno::UNO_QUERY_THROW);
    if (protection->isProtected()) protection->unprotect(Text(w.password));

    for (const auto& h : w.headers)
        Reference<text::XText>(first->getCellByPosition(h.column - 1, h.row - 1), uno::UNO_QUERY_THROW)
            ->setString(Text(h.text));
    Write(first, w.firstRow, w.readingsColumn, w.readings);
    Write(first, w.firstRow, w.componentColumn, w.components);

    // Calculated to find the formulas that give texts, those entered without a
    // calculation each; the one before storing does the rest.
    Reference<sheet::XCalculatable> calc(document, uno::UNO_QUERY_THROW);
    calc->enableAutomaticCalculation(false);
    calc->calculateAll();
    for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
        Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(i), uno::UNO_QUERY_THROW);
        if (!Reference<util::XProtectable>(sheet, uno::UNO_QUERY_THROW)->isProtected()) EnterFormulasAgain(sheet);
    }
    protection->protect(Text(w.password));
    calc->calculateAll();
    calc->enableAutomaticCalculation(true);

    Reference<frame::XStorable> storable(document, uno::UNO_QUERY_THROW);
    Sequence<beans::PropertyValue> store(2);
    store.getArray()[0] = Property("FilterName", Any(OUString("MS Excel 97")));
    store.getArray()[1] = Property("Overwrite", Any(true));
    storable->storeAsURL(storable->getLocation(), store);
    Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
}

}  // namespace

void BareUnoReport(const BareReportWork& w)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    Reference<uno::XComponentContext> local = Local();
    std::filesystem::create_directories(w.profile);
    static int pipes = 0;
    // A fresh profile asks for one restart (exit code 81) before it answers.
    for (int attempt = 0;; ++attempt) {
        const std::string pipe = "driftsort-bench-" + std::to_string(getpid()) + "-" + std::to_string(++pipes);
        Office office(w.office,
                      {"--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                       "-env:UserInstallation=" + Utf8(Url(w.profile)), "--accept=pipe,name=" + pipe + ";urp;"});
        auto resolver = bridge::UnoUrlResolver::create(local);
        Reference<uno::XComponentContext> remote;
        while (!remote.is()) {
            try {
                remote.set(resolver->resolve(Text("uno:pipe,name=" + pipe + ";urp;StarOffice.ComponentContext")),
                           uno::UNO_QUERY_THROW);
            } catch (const connection::NoConnectException&) {
                if (const auto status = office.Ended()) {
                    if (attempt == 0 && WIFEXITED(*status) && WEXITSTATUS(*status) == 81) break;
                    throw std::runtime_error("the office ended at start");
                }
                if (Clock::now() > deadline) throw std::runtime_error("the office did not answer in 60 s");
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!remote.is()) continue;
        try {
            Reference<frame::XDesktop2> desktop = frame::Desktop::create(remote);
            Fill(desktop, w);
            try {
                desktop->terminate();
            } catch (const lang::DisposedException&) {
                // the bridge went down with the office: it ended
            }
        } catch (const uno::Exception& e) {
            throw std::runtime_error("bare UNO client: " + Utf8(e.Message));
        }
        remote.clear();
        if (!office.WaitUntil(deadline)) throw std::runtime_error("the office did not end when asked");
        break;
    }
    std::filesystem::copy_file(w.templateFile, w.target, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace driftsort::bench
