// The parameter list of sss through IngestBatch itself: the new working
// values are taken and the grid retitled, or a runtime_error names sss. The
// titler stops the batch there, before the dataset is touched.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "channel/BatchIngestion.h"
#include "channel/ConversationItems.h"
#include "common/Conversions.h"
#include "common/DelimitedList.h"
#include "store/DatabaseConnections.h"
#include "store/ResultsDataset.h"

namespace {

using namespace driftsort;

// Derives from nothing, so the handler for runtime_error cannot catch it and the two outcomes stay
// apart.
struct Retitled {};

class StoppingTitler : public GridTitler {
public:
    void RetitleGrid(const WorkingParameters& p) override
    {
        // The values are copied before the throw, so the test can compare them once the batch has
        // unwound.
        seen = p;
        throw Retitled{};
    }
    WorkingParameters seen;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Both objects are built on the first input and shared by later ones.
    static DatabaseConnections connections("fuzz");
    static ResultsDataset ADOQuery1(connections);

    ConversationItems items;
    FUZZ_CHECK(items.Poke("ff", "sss", "CF_TEXT", driftsort::fuzz::AsText(data, size)) == DdeResult::Processed);
    FUZZ_CHECK(items.Poke("ff", "ddd", "CF_TEXT", "25,1") == DdeResult::Processed);
    const std::vector<std::string> P = SplitDelimited(items.Text("sss"));

    ChannelLists lists;
    const WorkingParameters before{1.5, 2.5, 3.5, 7, 4.5};
    WorkingParameters params = before;
    StoppingTitler titler;
    bool retitled = false;
    try {
        IngestBatch(items, lists, params, ADOQuery1, titler);
        // FUZZ_CHECK aborts and does not throw, so neither handler below can swallow a batch that
        // returns normally.
        FUZZ_CHECK(false);  // the titler always stops it
    } catch (const Retitled&) {
        retitled = true;
    } catch (const std::runtime_error& e) {
        FUZZ_CHECK(std::string_view(e.what()).starts_with("sss "));
    }
    // Checked for both outcomes: the lists must be filled even when the parameters are refused.
    FUZZ_CHECK(lists.ParamList == P);
    FUZZ_CHECK(lists.DataList == (std::vector<std::string>{"25", "1"}));

    if (!retitled) {
        // Five entries, 1 to 4 numbers: the list was good.
        bool good = P.size() >= 5;
        // Entry 0 is left out because a bad one does not refuse the list; it falls back to 768, as
        // checked below.
        for (std::size_t i = 1; good && i < 5; ++i)
            good = ParseDecimal(P[i]).has_value();
        FUZZ_CHECK(!good);
        return 0;
    }
    FUZZ_CHECK(P.size() >= 5);
    const WorkingParameters& p = titler.seen;
    FUZZ_CHECK(p.MaxComponent == ParseInteger(P[0]).value_or(768));
    FUZZ_CHECK(p.DiffLimit == std::fabs(ParseDecimal(P[1]).value()));
    // The sign needs its own check: for an entry of -0 the comparison above would accept a
    // negative zero, since -0.0 equals 0.0.
    FUZZ_CHECK(!std::signbit(p.DiffLimit) && std::isfinite(p.DiffLimit));
    FUZZ_CHECK(p.RoomTemp == ParseDecimal(P[2]).value());
    FUZZ_CHECK(p.LowTemp == ParseDecimal(P[3]).value());
    FUZZ_CHECK(p.HighTemp == ParseDecimal(P[4]).value());
    // The caller's parameters must already hold the new values when the titler is called, and keep
    // them although it throws.
    FUZZ_CHECK(params.MaxComponent == p.MaxComponent && params.DiffLimit == p.DiffLimit);
    return 0;
}
