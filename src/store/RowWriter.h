#pragma once
#include <string>
#include <vector>

#include "store/RowCache.h"
#include "store/Value.h"

namespace driftsort {

class Database;

// The edit buffer of one row and the writing back of rows into table xxx,
// by their component number h. Each write is committed durably before it
// returns, unless a batch is open: then the writes go into one transaction
// that CommitBatch makes durable, so that a batch costs one commit.
class RowWriter {
public:
    // The buffer starts as the row's values; nothing is changed yet.
    void Edit(std::vector<Value> row);
    bool Editing() const { return editing_; }
    void Cancel() { editing_ = false; }
    const Value& Buffered(int column) const { return buffer_[std::size_t(column)]; }
    // Converts text to the field's type (ConvertFieldText); throws
    // DatabaseError for a field the query computes, ConversionError for a
    // text that does not convert. The buffer is unchanged then.
    void Set(const DatasetField& field, int column, const std::string& text);
    bool HasChanges() const;

    // Writes the changed fields of the buffered row, whose component number
    // in the file is key, and ends the edit; returns the row's new values.
    // Throws DatabaseError (the buffer is kept) when the row cannot be
    // written or is no longer in the table.
    std::vector<Value> Post(Database& db, const std::vector<DatasetField>& fields, const Value& key);
    void Delete(Database& db, const Value& key);

    void BeginBatch();
    bool InBatch() const { return batch_; }
    // Written in the batch and not yet committed.
    bool Pending() const { return !written_.empty() || !lost_.empty(); }
    // Commits what the batch wrote so far; the batch stays open. On a
    // failure nothing of it is stored, and DatabaseError says why.
    void CommitBatch();
    // Ends the batch, dropping what was not committed; true when that was
    // anything.
    bool EndBatch() noexcept;

private:
    struct Write {
        std::string sql;
        std::vector<Value> parameters;
    };
    int Run(Database& db, const Write& write);
    int Store(Database& db, Write write);
    void Replay() noexcept;
    void Rollback() noexcept;

    bool editing_ = false;
    std::vector<Value> buffer_;
    std::vector<bool> changed_;

    bool batch_ = false;
    Database* open_ = nullptr;    // the connection whose batch transaction is open
    std::vector<Write> written_;  // into that transaction, to be made again if the engine drops it
    std::string lost_;            // why writes of the batch could not be made again
};

}  // namespace driftsort
