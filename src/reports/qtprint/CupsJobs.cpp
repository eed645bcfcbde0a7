/*
 * Asks the CUPS server about print jobs through functions looked up in libcups at run time. Cups()
 * fills a table of function pointers once, and the rest works through it: Ask sends one IPP
 * request, Answer owns and reads the reply, and StatusOfJob turns one or two replies into a
 * JobStatus. libcups keeps its last status per thread, so that status must be read on the thread
 * that made the request and before its next one.
 */
#include "reports/qtprint/CupsJobs.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstring>

namespace driftsort {

namespace {

// The functions used, looked up once; absent when libcups cannot be loaded.
struct LibCups {
    // True only when every lookup succeeded; the pointers may be called only then.
    bool loaded = false;
    decltype(&cupsLastError) lastError = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;
    decltype(&cupsGetJobs2) getJobs = nullptr;
    decltype(&cupsFreeJobs) freeJobs = nullptr;
    decltype(&cupsUser) user = nullptr;
    decltype(&ippNewRequest) newRequest = nullptr;
    decltype(&ippAddString) addString = nullptr;
    decltype(&ippAddStrings) addStrings = nullptr;
    decltype(&cupsDoRequest) doRequest = nullptr;
    decltype(&ippFindAttribute) findAttribute = nullptr;
    decltype(&ippGetInteger) getInteger = nullptr;
    decltype(&ippGetString) getString = nullptr;
    decltype(&ippGetCount) getCount = nullptr;
    decltype(&ippDelete) deleteIpp = nullptr;
};

template <typename F>
void Find(void* library, const char* name, F& to, bool& all)
{
    // F is deduced from the field, so the pointer gets the type the libcups header declares. One
    // missing name leaves all false through the later lookups.
    to = reinterpret_cast<F>(dlsym(library, name));
    all = all && to;
}

const LibCups& Cups()
{
    // Filled once, even when several threads arrive together, and a failure is kept as well. The
    // library stays open because the pointers lead into it.
    static const LibCups cups = [] {
        LibCups c;
        void* library = dlopen("libcups.so.2", RTLD_NOW);
        if (!library) return c;
        bool all = true;
        Find(library, "cupsLastError", c.lastError, all);
        Find(library, "cupsLastErrorString", c.lastErrorString, all);
        Find(library, "cupsGetJobs2", c.getJobs, all);
        Find(library, "cupsFreeJobs", c.freeJobs, all);
        Find(library, "cupsUser", c.user, all);
        Find(library, "ippNewRequest", c.newRequest, all);
        Find(library, "ippAddString", c.addString, all);
        Find(library, "ippAddStrings", c.addStrings, all);
        Find(library, "cupsDoRequest", c.doRequest, all);
        Find(library, "ippFindAttribute", c.findAttribute, all);
        Find(library, "ippGetInteger", c.getInteger, all);
        Find(library, "ippGetString", c.getString, all);
        Find(library, "ippGetCount", c.getCount, all);
        Find(library, "ippDelete", c.deleteIpp, all);
        c.loaded = all;
        return c;
    }();
    return cups;
}

std::string LastErrorText(const LibCups& c)
{
    const char* text = c.lastErrorString();
    return text && *text ? text : "no reason given";
}

// The attributes of one object of the server; null when it did not answer.
struct Answer {
    const LibCups& c;
    ipp_t* response = nullptr;
    ~Answer()
    {
        if (response) c.deleteIpp(response);
    }
    // Joins the values in order, leaving out empty ones and the keyword "none": "none" alone gives
    // an empty text, "media-empty" and "cover-open" give "media-empty, cover-open". An absent
    // attribute gives an empty text too.
    std::string Text(const char* name, const char* separator = ", ") const
    {
        ipp_attribute_t* a = c.findAttribute(response, name, IPP_TAG_ZERO);
        std::string out;
        for (int i = 0; a && i < c.getCount(a); ++i) {
            const char* v = c.getString(a, i, nullptr);
            if (!v || !*v || std::strcmp(v, "none") == 0) continue;
            out += (out.empty() ? "" : separator) + std::string(v);
        }
        return out;
    }
    // Gives 0 when the attribute is absent, which matches no IPP job or printer state.
    int Number(const char* name) const
    {
        ipp_attribute_t* a = c.findAttribute(response, name, IPP_TAG_ZERO);
        return a ? c.getInteger(a, 0) : 0;
    }
};

void Ask(Answer& answer, ipp_op_t operation, const char* uriName, const std::string& uri,
         const std::vector<const char*>& wanted)
{
    const LibCups& c = answer.c;
    ipp_t* request = c.newRequest(operation);
    // ippNewRequest has already added charset and language; IPP wants the target URI right after
    // them, so it goes in before the other attributes.
    c.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.c_str());
    c.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, c.user());
    c.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr,
                 wanted.data());
    answer.response = c.doRequest(CUPS_HTTP_DEFAULT, request, "/");  // takes the request
}

// The colon appears only when both parts have text: "media-empty" and "Load paper" give
// "media-empty: Load paper", while either one alone stays bare.
std::string Joined(const std::string& a, const std::string& b)
{
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + ": " + b;
}

JobStatus StatusOfJob(const LibCups& c, const QueuedJob& job)
{
    Answer answer{c};
    Ask(answer, IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", "ipp://localhost/jobs/" + std::to_string(job.id),
        {"job-state", "job-state-reasons", "job-printer-state-message", "job-printer-uri"});
    // The success codes run up to IPP_STATUS_OK_EVENTS_COMPLETE, so an answer that ignored some
    // attribute still counts. Not found means the server no longer has the job; other errors tell
    // nothing about the job itself and give Unreachable.
    if (!answer.response || c.lastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (c.lastError() == IPP_STATUS_ERROR_NOT_FOUND)
            return {JobStatus::Failed, "is no longer known to the print system (" + LastErrorText(c) + ")"};
        return {JobStatus::Unreachable, LastErrorText(c)};
    }
    const std::string reasons = answer.Text("job-state-reasons");
    const std::string message = answer.Text("job-printer-state-message");
    switch (answer.Number("job-state")) {
    case IPP_JSTATE_COMPLETED: return {JobStatus::Printed, {}};
    case IPP_JSTATE_ABORTED: return {JobStatus::Failed, "was aborted (" + Joined(reasons, message) + ")"};
    case IPP_JSTATE_CANCELED: return {JobStatus::Failed, "was cancelled (" + Joined(reasons, message) + ")"};
    case IPP_JSTATE_HELD: return {JobStatus::Stopped, "it is held (" + Joined(reasons, message) + ")"};
    case IPP_JSTATE_STOPPED: return {JobStatus::Stopped, "its printing stopped (" + Joined(reasons, message) + ")"};
    default: break;
    }
    // Pending or printing: a stopped queue keeps it there.
    const std::string printerUri = answer.Text("job-printer-uri");
    // Without a printer to ask about, the job counts as still waiting.
    if (printerUri.empty()) return {JobStatus::Waiting, {}};
    Answer printer{c};
    Ask(printer, IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", printerUri,
        {"printer-state", "printer-state-message", "printer-state-reasons"});
    // The last status now belongs to the printer request, so not found here means the queue is
    // gone, not the job.
    if (!printer.response || c.lastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (c.lastError() == IPP_STATUS_ERROR_NOT_FOUND)
            return {JobStatus::Failed, "lost its printer " + job.printer + " (" + LastErrorText(c) + ")"};
        return {JobStatus::Unreachable, LastErrorText(c)};
    }
    if (printer.Number("printer-state") == IPP_PSTATE_STOPPED)
        return {JobStatus::Stopped,
                "the printer " + job.printer + " is stopped (" +
                    Joined(printer.Text("printer-state-reasons"), printer.Text("printer-state-message")) + ")"};
    return {JobStatus::Waiting, {}};
}

}  // namespace

CupsRefusal LastCupsRefusal()
{
    // Only once Qt's print plugin loaded libcups can it have made a request.
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD finds only a library already in the process. It still takes a reference, which
    // dlclose gives back; Cups() opens one of its own.
    if (!library) return {};
    dlclose(library);
    const LibCups& c = Cups();
    if (!c.loaded || c.lastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return {};
    return {true, LastErrorText(c)};
}

int FindSubmittedJob(const std::string& printer, const std::string& title)
{
    const LibCups& c = Cups();
    if (!c.loaded) return 0;
    cups_job_t* jobs = nullptr;
    // Finished jobs are asked for as well, since a short one may be done before this call.
    const int n = c.getJobs(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 1, CUPS_WHICHJOBS_ALL);
    int id = 0;
    // The highest number is taken as the newest job: of 41, 57 and 43 with this title, 57 is
    // returned. When the request fails n is -1, the loop does not run and the result stays 0.
    for (int i = 0; i < n; ++i)
        if (jobs[i].title && title == jobs[i].title && jobs[i].id > id) id = jobs[i].id;
    if (n > 0) c.freeJobs(n, jobs);
    return id;
}

std::vector<JobStatus> CupsJobStatus(const std::vector<QueuedJob>& jobs)
{
    const LibCups& c = Cups();
    std::vector<JobStatus> out;
    // Gives one status per job, in the order of the input, so the caller can match them by
    // position.
    for (const auto& job : jobs)
        out.push_back(c.loaded ? StatusOfJob(c, job) : JobStatus{JobStatus::Unreachable, "libcups is not loaded"});
    return out;
}

}  // namespace driftsort
