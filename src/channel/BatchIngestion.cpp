#include "channel/BatchIngestion.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "channel/ConversationItems.h"
#include "common/Conversions.h"
#include "common/DelimitedList.h"
#include "store/ResultsDataset.h"

namespace driftsort {

namespace {

std::string Entries(std::size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

const std::string& Entry(const std::vector<std::string>& list, std::size_t index, const char* listName)
{
    if (index >= list.size())
        throw std::runtime_error(std::string(listName) + " has " + Entries(list.size()) + "; entry " +
                                 std::to_string(index) + " is missing");
    return list[index];
}

double Decimal(const std::vector<std::string>& list, std::size_t index, const char* listName)
{
    const auto& text = Entry(list, index, listName);
    auto value = ParseDecimal(text);
    if (!value)
        throw std::runtime_error(std::string(listName) + " entry " + std::to_string(index) + " \"" + text +
                                 "\" is not a number");
    return *value;
}

const char* ColumnForTag(const std::string& tag)
{
    // The match is on exact text: "25.0" gives null, and the batch then fails at the first row it
    // opens.
    if (tag == "25") return "a";
    if (tag == "45") return "b";
    if (tag == "85") return "c";
    return nullptr;
}

bool SameReading(const Value& stored, const std::string& text)
{
    // An empty field never counts as equal, so a first reading is always written. Numbers are
    // compared by value: a stored 1.5 matches the text "1.50".
    if (IsNull(stored)) return false;
    auto reading = ParseDecimal(text);
    if (!reading) return false;
    if (auto d = std::get_if<double>(&stored)) return *d == *reading;
    if (auto i = std::get_if<std::int64_t>(&stored)) return static_cast<double>(*i) == *reading;
    return false;
}

// The rows handled before a failure stay stored, as a commit per row kept
// them; failure is the exception being handled.
void KeepRowsBefore(DatasetBatch& batch, const std::exception_ptr& failure)
{
    try {
        batch.Commit();
    } catch (const std::exception& commit) {
        std::string what = "unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        throw std::runtime_error(what + "; the rows before it were not stored either: " + commit.what());
    }
}

}  // namespace

void AcknowledgeBatch(ConversationItems& items)
{
    if (items.Text("shua") == "1") items.SetText("shua", "0");
}

void IngestBatch(ConversationItems& items, ChannelLists& lists, WorkingParameters& params, ResultsDataset& ADOQuery1,
                 GridTitler& titler)
{
    lists.DataList = SplitDelimited(items.Text("ddd"));
    lists.ParamList = SplitDelimited(items.Text("sss"));
    const auto& P = lists.ParamList;
    const auto& D = lists.DataList;

    params.MaxComponent = ParseInteger(Entry(P, 0, "sss")).value_or(768);
    params.DiffLimit = std::fabs(Decimal(P, 1, "sss"));
    params.RoomTemp = Decimal(P, 2, "sss");
    params.LowTemp = Decimal(P, 3, "sss");
    params.HighTemp = Decimal(P, 4, "sss");

    titler.RetitleGrid(params);

    const std::string& tag = Entry(D, 0, "ddd");
    const char* column = ColumnForTag(tag);
    std::int64_t last = 0;
    const std::string& batchText = Entry(D, 1, "ddd");

    // One transaction for the sixteen rows: one durable commit a batch.
    DatasetBatch batch(ADOQuery1);
    try {
        for (int n = 15; n >= 0; --n) {
            auto batchNumber = ParseInteger(batchText);
            if (!batchNumber) throw std::runtime_error("ddd batch number \"" + batchText + "\" is not an integer");
            const std::int64_t key = std::int64_t{*batchNumber} * 16 - n;
            if (!ADOQuery1.Locate("h", key)) continue;
            const auto* hi = std::get_if<std::int64_t>(&ADOQuery1.FieldValue("h"));
            if (!hi || *hi > params.MaxComponent) continue;
            const std::int64_t h = *hi;  // the field's storage may move when the row is posted
            ADOQuery1.Edit();
            if (!column)
                throw std::runtime_error("ddd temperature tag \"" + tag + "\" is none of 25, 45, 85; nothing stored");
            const std::size_t index = 17 - n;
            if (index >= D.size())
                throw std::runtime_error("ddd has " + Entries(D.size()) + "; no reading for component " +
                                         std::to_string(key));
            const std::string& reading = D[index];
            if (!SameReading(ADOQuery1.FieldValue(column), reading)) {
                try {
                    ADOQuery1.SetFieldText(column, reading);
                } catch (const ConversionError& e) {
                    throw std::runtime_error("component " + std::to_string(h) + ": " + e.what());
                }
            }
            ADOQuery1.Post();
            last = h;
        }
    } catch (...) {
        ADOQuery1.Cancel();
        KeepRowsBefore(batch, std::current_exception());
        throw;
    }
    batch.Commit();
    AcknowledgeBatch(items);

    ADOQuery1.Reopen();
    ADOQuery1.First();
    // By h, not by position, so that a deleted row cannot shift the cursor.
    if (last > 0) ADOQuery1.Locate("h", last);
}

}  // namespace driftsort
