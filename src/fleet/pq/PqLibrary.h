#pragma once
#include <libpq-fe.h>

namespace driftsort {

// The libpq functions the fleet client calls. On Linux the library is loaded
// the first time a session is made, so that an installation without a
// [fleet] section loads nothing of it; on Windows it is linked in.
struct PqLibrary {
    decltype(&::PQconninfoParse) conninfoParse;
    decltype(&::PQconninfoFree) conninfoFree;
    decltype(&::PQfreemem) freemem;
    decltype(&::PQconnectStartParams) connectStartParams;
    decltype(&::PQconnectPoll) connectPoll;
    decltype(&::PQstatus) status;
    decltype(&::PQerrorMessage) errorMessage;
    decltype(&::PQsocket) socket;
    decltype(&::PQfinish) finish;
    decltype(&::PQsetnonblocking) setnonblocking;
    decltype(&::PQsendQuery) sendQuery;
    decltype(&::PQsendQueryParams) sendQueryParams;
    decltype(&::PQflush) flush;
    decltype(&::PQconsumeInput) consumeInput;
    decltype(&::PQisBusy) isBusy;
    decltype(&::PQgetResult) getResult;
    decltype(&::PQresultStatus) resultStatus;
    decltype(&::PQresultErrorMessage) resultErrorMessage;
    decltype(&::PQresultErrorField) resultErrorField;
    decltype(&::PQntuples) ntuples;
    decltype(&::PQnfields) nfields;
    decltype(&::PQfname) fname;
    decltype(&::PQgetvalue) getvalue;
    decltype(&::PQgetisnull) getisnull;
    decltype(&::PQgetlength) getlength;
    decltype(&::PQclear) clear;
    decltype(&::PQsetNoticeProcessor) setNoticeProcessor;
};

// Throws FleetError when libpq cannot be loaded.
const PqLibrary& LoadPqLibrary();

}  // namespace driftsort
