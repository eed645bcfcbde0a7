#include "fleet/pq/PqLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "fleet/SqlSession.h"

namespace driftsort {

namespace {

constexpr const char* LibraryName = "libpq.so.5";

template <typename F>
void Bind(void* handle, const char* name, F& to, std::string& missing)
{
    void* symbol = dlsym(handle, name);
    if (!symbol) missing += std::string(missing.empty() ? "" : ", ") + name;
    to = reinterpret_cast<F>(symbol);
}

PqLibrary Load(std::string& error)
{
    PqLibrary pq{};
    // Kept loaded for the life of the process.
    void* handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string("the fleet upload needs libpq (Debian's libpq5): ") + (why ? why : LibraryName);
        return pq;
    }
    std::string missing;
    Bind(handle, "PQconninfoParse", pq.conninfoParse, missing);
    Bind(handle, "PQconninfoFree", pq.conninfoFree, missing);
    Bind(handle, "PQfreemem", pq.freemem, missing);
    Bind(handle, "PQconnectStartParams", pq.connectStartParams, missing);
    Bind(handle, "PQconnectPoll", pq.connectPoll, missing);
    Bind(handle, "PQstatus", pq.status, missing);
    Bind(handle, "PQerrorMessage", pq.errorMessage, missing);
    Bind(handle, "PQsocket", pq.socket, missing);
    Bind(handle, "PQfinish", pq.finish, missing);
    Bind(handle, "PQsetnonblocking", pq.setnonblocking, missing);
    Bind(handle, "PQsendQuery", pq.sendQuery, missing);
    Bind(handle, "PQsendQueryParams", pq.sendQueryParams, missing);
    Bind(handle, "PQflush", pq.flush, missing);
    Bind(handle, "PQconsumeInput", pq.consumeInput, missing);
    Bind(handle, "PQisBusy", pq.isBusy, missing);
    Bind(handle, "PQgetResult", pq.getResult, missing);
    Bind(handle, "PQresultStatus", pq.resultStatus, missing);
    Bind(handle, "PQresultErrorMessage", pq.resultErrorMessage, missing);
    Bind(handle, "PQresultErrorField", pq.resultErrorField, missing);
    Bind(handle, "PQntuples", pq.ntuples, missing);
    Bind(handle, "PQnfields", pq.nfields, missing);
    Bind(handle, "PQfname", pq.fname, missing);
    Bind(handle, "PQgetvalue", pq.getvalue, missing);
    Bind(handle, "PQgetisnull", pq.getisnull, missing);
    Bind(handle, "PQgetlength", pq.getlength, missing);
    Bind(handle, "PQclear", pq.clear, missing);
    Bind(handle, "PQsetNoticeProcessor", pq.setNoticeProcessor, missing);
    if (!missing.empty()) error = std::string(LibraryName) + " lacks " + missing;
    return pq;
}

}  // namespace

const PqLibrary& LoadPqLibrary()
{
    static std::once_flag once;
    static PqLibrary library{};
    static std::string error;
    std::call_once(once, [] { library = Load(error); });
    if (!error.empty()) throw FleetError(error);
    return library;
}

}  // namespace driftsort
