#pragma once
#include <filesystem>
#include <string>

#include "reports/ListPageLayout.h"
#include "reports/PrintJob.h"

namespace driftsort {

class Clock;
class DatabaseConnections;
class Log;
class PrintJobFollower;

// Everything commands "6" and "7" need, handed in by the program.
struct ComponentListContext {
    DatabaseConnections& connections;
    std::filesystem::path measurementDb;  // DData.mdb of the installation
    double DiffLimit;                     // of the moment; the selection is built from it
    PrintService* printer;                // none on a platform that cannot print
    ListCopyWriter* listCopies;           // none on a platform that cannot keep copies
    PrintJobFollower* follower;           // follows the jobs to their end; none: they are only sent
    const Clock& clock;
    std::filesystem::path ReportFolder;  // empty until the start-up sequence set it
    Log& log;
};

struct ComponentListOutcome {
    int rows = 0;                // of the selection
    int labels = 0;              // rows with a place on a board
    int jobs = 0;                // print jobs the printer's queue took
    std::filesystem::path copy;  // the PDF copy, empty when none was kept
};

// Prints the fail list ("不合格") or the pass list ("合格"): every non-empty
// page of 42 labels is its own job on the default printer. A copy of all
// pages goes into the day folder first; its failure is only logged. Any other
// failure is thrown for the poll tick, after aborting the job it interrupted;
// jobs already sent stay in the queue. Each job the queue took is handed to
// the follower, which logs whether it printed. Without a printer the copy
// alone is kept, without a copy writer the list is only printed; each is
// logged.
ComponentListOutcome PrintComponentList(const std::string& verdict, const ComponentListContext& context);

// One page text drawn as the printed lists draw it: 20 point "宋体", one
// label a line from the top left corner of the printable area.
ListPageLayout DrawListPage(PrintJob& job, const std::string& pageText);

struct PrintedPage {
    ListPageLayout layout;
    QueuedJob queued;
};

// One page text as one job on the default printer.
PrintedPage PrintListPage(PrintService& printer, const std::string& pageText, const std::string& documentName);

}  // namespace driftsort
