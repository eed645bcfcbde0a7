#include "fleet/FleetSchema.h"

#include "common/Verdicts.h"

namespace driftsort {

namespace {

// Version 1: the runs and their components, the results view that judges
// them as the grid does, and the roles that read and that send.
//
// The drift text follows the grid's one-decimal rule: the double b - a, its
// decimal value to 15 significant digits, then a half rounded away from zero
// (numeric round does that). Below 1e13, d::numeric is the value to 15
// digits (printf's %.15g), and where that rounds a tie otherwise the one
// decimal comes out the same; from 2^43 up a double is a multiple of 2^-9,
// so its exact value is a scaled integer, rounded to 15 digits here (the
// wide_ functions, for the rare huge drift). PostgreSQL's double subtraction
// raises an error where the result overflows; the drift is infinite there,
// as the double arithmetic gives it. The functions on the common path are
// plain expressions without STRICT, so that the planner writes them into the
// query: called one by one they cost fifty times as much.
std::string StepOne()
{
    return std::string(R"sql(
CREATE SCHEMA driftsort;

CREATE TABLE driftsort.schema_version (
    version integer PRIMARY KEY,
    applied_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE driftsort.run (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    station text NOT NULL CHECK (station <> ''),
    file text NOT NULL CHECK (file <> ''),
    run_time timestamp NOT NULL,
    max_component integer,
    diff_limit double precision,
    room_temp double precision,
    low_temp double precision,
    high_temp double precision,
    components integer NOT NULL,
    uploaded_at timestamptz NOT NULL DEFAULT now(),
    UNIQUE (station, file)
);
CREATE INDEX run_by_time ON driftsort.run (run_time);

CREATE TABLE driftsort.component (
    run_id bigint NOT NULL REFERENCES driftsort.run (id) ON DELETE CASCADE,
    h integer NOT NULL,
    a double precision,
    b double precision,
    c double precision,
    PRIMARY KEY (run_id, h)
);

CREATE FUNCTION driftsort.exact_value(x double precision) RETURNS numeric
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE
        WHEN abs(x) < 8796093022208 THEN x::numeric
        WHEN abs(x) < 9007199254740992 THEN (x * 1024)::bigint::numeric * 0.0009765625
        ELSE (x / 2::double precision ^ greatest(floor(ln(abs(x)) / ln(2::double precision))::integer - 55, 0))::bigint::numeric
             * 2::numeric ^ greatest(floor(ln(abs(x)) / ln(2::double precision))::integer - 55, 0)
    END $$;

CREATE FUNCTION driftsort.wide_drift(x double precision, y double precision) RETURNS double precision
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE
        WHEN x IN ('Infinity', '-Infinity', 'NaN') OR y IN ('Infinity', '-Infinity', 'NaN') THEN y - x
        WHEN driftsort.exact_value(y) - driftsort.exact_value(x) >= 2::numeric ^ 1024 - 2::numeric ^ 970 THEN 'Infinity'
        WHEN driftsort.exact_value(y) - driftsort.exact_value(x) <= -(2::numeric ^ 1024 - 2::numeric ^ 970) THEN '-Infinity'
        ELSE (driftsort.exact_value(y) - driftsort.exact_value(x))::double precision
    END $$;

CREATE FUNCTION driftsort.drift(x double precision, y double precision) RETURNS double precision
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN abs(x) < '8e307'::double precision AND abs(y) < '8e307'::double precision THEN y - x
                ELSE driftsort.wide_drift(x, y) END $$;

CREATE FUNCTION driftsort.wide_one_decimal(d double precision) RETURNS numeric
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE
        WHEN d IN ('Infinity', '-Infinity', 'NaN') THEN NULL
        ELSE round(round(driftsort.exact_value(d), 15 - length(trunc(abs(driftsort.exact_value(d)))::text)), 1)
    END $$;

CREATE FUNCTION driftsort.wide_drift_text(d double precision) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE WHEN d = 'NaN' THEN NULL WHEN d = 'Infinity' THEN 'INF' WHEN d = '-Infinity' THEN '-INF'
                ELSE driftsort.wide_one_decimal(d)::text END $$;

CREATE FUNCTION driftsort.wide_drift_value(d double precision) RETURNS double precision
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT CASE WHEN d = 'NaN' THEN NULL WHEN d IN ('Infinity', '-Infinity') THEN d
                WHEN abs(driftsort.wide_one_decimal(d)) > 1.7976931348623157e308 THEN sign(d) * 'Infinity'::double precision
                ELSE driftsort.wide_one_decimal(d)::double precision END $$;

CREATE FUNCTION driftsort.drift_text(d double precision) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN abs(d) < '1e13'::double precision
                THEN CASE WHEN d < 0 AND round(d::numeric, 1) = 0 THEN '-0.0' ELSE round(d::numeric, 1)::text END
                ELSE driftsort.wide_drift_text(d) END $$;

CREATE FUNCTION driftsort.drift_value(d double precision) RETURNS double precision
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE WHEN abs(d) < '1e13'::double precision THEN round(d::numeric, 1)::double precision
                ELSE driftsort.wide_drift_value(d) END $$;

CREATE FUNCTION driftsort.verdict(a double precision, b double precision, c double precision,
                                  cz1 double precision, cz2 double precision, l double precision) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT CASE
        WHEN cz1 IS NULL OR cz2 IS NULL THEN ''
        WHEN l IS NULL THEN NULL
        WHEN abs(cz1) <= l AND abs(cz2) <= l AND a < 8000 AND b < 8000 AND c < 8000
             AND a > -8000 AND b > -8000 AND c > -8000 THEN ')sql") +
           PassVerdict + R"sql('
        ELSE ')sql" +
           FailVerdict + R"sql('
    END $$;

CREATE VIEW driftsort.component_result AS
SELECT r.id AS run_id, r.station, r.file, r.run_time, r.diff_limit, c.h,
       CASE WHEN c.h BETWEEN 1 AND 768 THEN (c.h - 1) / 128 + 1 END AS board,
       CASE WHEN c.h BETWEEN 1 AND 768 THEN (c.h - 1) % 128 + 1 END AS position,
       c.a, c.b, c.c,
       driftsort.drift_text(d.d1) AS cz1,
       driftsort.drift_text(d.d2) AS cz2,
       driftsort.drift_value(d.d1) AS cz1_value,
       driftsort.drift_value(d.d2) AS cz2_value,
       driftsort.verdict(c.a, c.b, c.c, driftsort.drift_value(d.d1), driftsort.drift_value(d.d2), r.diff_limit) AS jy
FROM driftsort.run r
JOIN driftsort.component c ON c.run_id = r.id
CROSS JOIN LATERAL (SELECT driftsort.drift(c.a, c.b) AS d1, driftsort.drift(c.a, c.c) AS d2) d;

DO $$
BEGIN
    -- Roles belong to the whole cluster: the first step of another database may make them meanwhile.
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'driftsort_reader') THEN
        BEGIN
            CREATE ROLE driftsort_reader NOLOGIN;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;
        END;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'driftsort_station') THEN
        BEGIN
            CREATE ROLE driftsort_station NOLOGIN;
        EXCEPTION WHEN duplicate_object OR unique_violation THEN
            NULL;
        END;
    END IF;
END $$;
GRANT USAGE ON SCHEMA driftsort TO driftsort_reader, driftsort_station;
GRANT SELECT ON ALL TABLES IN SCHEMA driftsort TO driftsort_reader, driftsort_station;
GRANT INSERT ON driftsort.run, driftsort.component TO driftsort_station;
)sql";
}

}  // namespace

const std::vector<SchemaStep>& FleetSchemaSteps()
{
    static const std::vector<SchemaStep> steps{{1, StepOne()}};
    return steps;
}

int LatestFleetSchema() { return FleetSchemaSteps().back().version; }

}  // namespace driftsort
