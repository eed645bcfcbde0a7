#include "fleet/pq/PqLibrary.h"

namespace driftsort {

// Linked in from the static libpq of the build.
const PqLibrary& LoadPqLibrary()
{
    static const PqLibrary library{&::PQconninfoParse,
                                   &::PQconninfoFree,
                                   &::PQfreemem,
                                   &::PQconnectStartParams,
                                   &::PQconnectPoll,
                                   &::PQstatus,
                                   &::PQerrorMessage,
                                   &::PQsocket,
                                   &::PQfinish,
                                   &::PQsetnonblocking,
                                   &::PQsendQuery,
                                   &::PQsendQueryParams,
                                   &::PQflush,
                                   &::PQconsumeInput,
                                   &::PQisBusy,
                                   &::PQgetResult,
                                   &::PQresultStatus,
                                   &::PQresultErrorMessage,
                                   &::PQresultErrorField,
                                   &::PQntuples,
                                   &::PQnfields,
                                   &::PQfname,
                                   &::PQgetvalue,
                                   &::PQgetisnull,
                                   &::PQgetlength,
                                   &::PQclear,
                                   &::PQsetNoticeProcessor};
    return library;
}

}  // namespace driftsort
