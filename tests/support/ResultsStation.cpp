/*
 * Ties a temporary installation to a dataset, so tests can change readings through the dataset or
 * behind its back and compare both views. The constructor makes the files before pointing the
 * dataset at them, and leaves opening it to the test.
 */
#include "ResultsStation.h"

#include <gtest/gtest.h>

#include "DataPassword.h"
#include "SeededDatabase.h"
#include "store/QueryTexts.h"

namespace driftsort::test {

ResultsStation::ResultsStation(int components) : connections(Password)
{
    MakeInstallation(folder.Path(), components);
    dataset.SetConnection(db);
    dataset.SetQueryText(BuildResultsSql(11.2));
}

ResultsStation::~ResultsStation()
{
    // The dataset is closed first, while the connection it works on still exists.
    dataset.Close();
    connections.CloseAll();
}

void ResultsStation::Store(const std::vector<Readings>& rows) { StoreReadings(connections.Get(db), rows); }

int ResultsStation::RowsInFile(int h) { return test::RowsInFile(connections.Get(db), h); }

void ResultsStation::Post(std::int64_t h, const char* column, const char* text)
{
    // A component without a row fails the test and leaves before Edit, so no other row is changed.
    ASSERT_TRUE(dataset.Locate("h", h));
    dataset.Edit();
    dataset.SetFieldText(column, text);
    dataset.Post();
}

int ResultsStation::RowOf(int h) const
{
    const int column = dataset.FieldIndex("h");
    for (int r = 0; r < dataset.RecordCount(); ++r)
        if (ValueText(dataset.ValueAt(r, column)) == std::to_string(h)) return r;
    return -1;
}

}  // namespace driftsort::test
