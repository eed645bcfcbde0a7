#pragma once
#include <string>
#include <vector>

#include "common/WorkingParameters.h"

namespace driftsort {

class ConversationItems;
class ResultsDataset;
class Log;

// The two parsed lists, process-wide, kept after each batch.
struct ChannelLists {
    std::vector<std::string> DataList;   // from ddd
    std::vector<std::string> ParamList;  // from sss
};

class GridTitler {
public:
    virtual ~GridTitler() = default;
    virtual void RetitleGrid(const WorkingParameters& p) = 0;
};

// Stores one batch of sixteen readings: takes the parameters from sss,
// retitles the grid, writes the readings into the column of the batch's
// temperature in one durable commit, acknowledges the batch
// (AcknowledgeBatch), reopens and shows the last component written. Throws on
// the first failure; what was done before it stays done, and the rows written
// before it are committed.
void IngestBatch(ConversationItems& items, ChannelLists& lists, WorkingParameters& params, ResultsDataset& ADOQuery1,
                 GridTitler& titler);

// shua back to "0" from the "1" of a batch: the host takes it as "stored".
// A code poked while the batch ran is left for the poll.
void AcknowledgeBatch(ConversationItems& items);

}  // namespace driftsort
