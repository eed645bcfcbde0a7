#pragma once
#include <string>
#include <vector>

#include "reports/PrintJob.h"

namespace driftsort {

// libcups, for what Qt's CUPS engine does not pass on. The program does not
// link libcups (it would load with all it needs at every start): these ask
// for it once Qt's print plugin has loaded it for a job.

// The server's answer to this thread's last request, when it refused it.
struct CupsRefusal {
    bool refused = false;
    std::string text;
};
CupsRefusal LastCupsRefusal();

// Qt submits a job without keeping its number: the newest job of this user
// on the printer with the document's title is the one just submitted. 0 when
// none is found.
int FindSubmittedJob(const std::string& printer, const std::string& title);

// Where each job stands, from the server's job and printer attributes.
std::vector<JobStatus> CupsJobStatus(const std::vector<QueuedJob>& jobs);

}  // namespace driftsort
