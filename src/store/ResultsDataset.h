#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "store/RowCache.h"
#include "store/StoreErrors.h"
#include "store/Value.h"

namespace driftsort {

// What views watch: the rows changed (open, close, post, delete) or only the
// cursor moved.
class DatasetObserver {
public:
    virtual ~DatasetObserver() = default;
    virtual void RowsChanged() = 0;
    virtual void CursorMoved() = 0;
    // Only the values of one row changed (a post); by default as if all had.
    virtual void RowChanged(int /*row*/) { RowsChanged(); }
};

class DatabaseConnections;

// A query dataset with a static cursor: open runs the query once and keeps
// its rows; a post writes the row to the file at once and shows the new value
// in the kept rows, but computed columns change only at the next open. The
// rows (RowCache), the cursor (DatasetCursor) and the edit buffer with its
// writing back (RowWriter) are its parts.
class ResultsDataset {
public:
    explicit ResultsDataset(DatabaseConnections& connections);
    ~ResultsDataset();
    ResultsDataset(const ResultsDataset&) = delete;
    ResultsDataset& operator=(const ResultsDataset&) = delete;

    // The database file the dataset reads; takes effect at the next open.
    void SetConnection(const std::filesystem::path& databaseFile);
    const std::filesystem::path& Connection() const;
    // A text of the program's dialect (QueryTexts): its select-list aliases
    // are written out for the engine (ExpandSelectAliases) here, once.
    void SetQueryText(std::string sql);
    const std::string& QueryText() const;

    void Open();  // throws DatabaseError; the dataset stays closed then
    void Close();
    void Reopen();  // Close, then Open with the current connection and text
    bool IsOpen() const;
    // Which opening of the database file the rows were read from: it changes
    // when the file is replaced (a reset, a file copied in), not when the
    // same file is read again. 0 when closed.
    std::uint64_t Generation() const;

    // Moves the cursor to the first row whose field equals key; false (cursor
    // unchanged) when there is none. Throws DatabaseError when closed, or
    // when the file is no longer a usable database; the rows are read again
    // when the file was found changed and opened anew.
    bool Locate(const std::string& field, std::int64_t key);

    const std::vector<std::string>& FieldNames() const;
    int FieldIndex(const std::string& field) const;           // -1 when absent
    const Value& FieldValue(const std::string& field) const;  // current row
    std::string FieldText(const std::string& field) const;

    void Edit();
    // Converts text to the column's type; throws ConversionError (and leaves
    // the row unchanged) when it does not convert.
    void SetFieldText(const std::string& field, const std::string& text);
    void Post();  // commits before it returns, unless a batch is open
    void Cancel();

    // A batch: the rows posted from BeginBatch on are written in one
    // transaction, which CommitBatch makes durable (a failure there stores
    // none of them, and the rows are read again from the file). The file is
    // checked once, at the batch's first use of it, as a Locate outside a
    // batch checks it; until EndBatch that connection is used as it is.
    // EndBatch drops what was posted and not committed, and reads the rows
    // again then. DatasetBatch holds a batch for a scope.
    void BeginBatch();
    void CommitBatch();
    void EndBatch() noexcept;

    void First();
    void Next();
    void Prior();
    void Last();
    void MoveBy(int distance);
    void MoveTo(int row);  // 0-based
    bool Eof() const;
    bool Bof() const;
    int RecNo() const;  // 0-based current row, -1 when empty or closed
    int RecordCount() const;
    int FieldCount() const;
    const Value& ValueAt(int row, int column) const;

    void DeleteCurrent();  // removes the current row from the table
    RowSet CopyRows() const;

    void SetObserver(DatasetObserver* observer);

private:
    void Load();  // reads the rows; the dataset is open after it
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class DatasetBatch {
public:
    explicit DatasetBatch(ResultsDataset& dataset) : dataset_(dataset) { dataset_.BeginBatch(); }
    ~DatasetBatch() { dataset_.EndBatch(); }
    DatasetBatch(const DatasetBatch&) = delete;
    DatasetBatch& operator=(const DatasetBatch&) = delete;
    void Commit() { dataset_.CommitBatch(); }

private:
    ResultsDataset& dataset_;
};

}  // namespace driftsort
