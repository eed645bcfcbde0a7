#pragma once
#include <string>
#include <vector>

namespace driftsort {

// The fleet server's layout, schema "driftsort", as numbered steps: a server
// at version N has had steps 1..N applied, each recorded in
// driftsort.schema_version. A step is never changed once released; a new
// layout is a new step.
struct SchemaStep {
    int version;
    std::string sql;  // one or more statements
};

const std::vector<SchemaStep>& FleetSchemaSteps();
int LatestFleetSchema();

}  // namespace driftsort
