#include "store/ResultsDataset.h"

#include "store/DatabaseConnections.h"
#include "store/DatasetCursor.h"
#include "store/RowWriter.h"
#include "store/SqlDialect.h"

namespace driftsort {

struct ResultsDataset::Impl {
    explicit Impl(DatabaseConnections& c) : connections(c) {}

    DatabaseConnections& connections;
    std::filesystem::path file;
    std::string sql;
    std::string engineSql;  // sql as the engine takes it
    DatasetObserver* observer = nullptr;

    bool open = false;
    std::string openFailure;  // why the last open failed, until one succeeds
    RowCache rows;
    DatasetCursor cursor;
    RowWriter writer;
    Database* batchDb = nullptr;  // checked at the batch's first use of the file

    void RequireOpen() const
    {
        if (!open)
            throw DatabaseError(openFailure.empty() ? std::string("results dataset is not open")
                                                    : "results dataset is not open, since: " + openFailure);
    }
    void RequireRow() const
    {
        RequireOpen();
        if (rows.Empty()) throw DatabaseError("results dataset has no current row (it is empty)");
    }
    int Column(const std::string& field) const
    {
        RequireOpen();
        const int i = rows.Index(field);
        if (i < 0) throw DatabaseError("results dataset has no field " + field);
        return i;
    }
    const Value& At(int row, int column) const
    {
        return writer.Editing() && row == cursor.Row() ? writer.Buffered(column) : rows.Cell(row, column);
    }
    void RowsChanged() const
    {
        if (observer) observer->RowsChanged();
    }
    void Moved(bool changed) const
    {
        if (changed && observer) observer->CursorMoved();
    }
    // The connection to the file, checked to be the file it opened; during
    // a batch only the first time.
    Database& Checked()
    {
        if (batchDb) return *batchDb;
        Database& db = connections.Get(file);
        if (writer.InBatch()) batchDb = &db;
        return db;
    }
    Database& CheckedFor(const char* doing, const Value& key)
    {
        try {
            return Checked();
        } catch (const DatabaseError& e) {
            throw DatabaseError(std::string(doing) + " " + ValueText(key) + ": " + e.what());
        }
    }
    // The key that identifies the current row in the table.
    Value Key(const char* doing) const
    {
        const int h = rows.IndexOfColumn("h");
        if (h >= 0 && !IsNull(rows.Cell(cursor.Row(), h))) return rows.Cell(cursor.Row(), h);
        throw DatabaseError(std::string("cannot ") + doing + ": the row has no component number h of table xxx");
    }
};

ResultsDataset::ResultsDataset(DatabaseConnections& connections) : impl_(std::make_unique<Impl>(connections)) {}
ResultsDataset::~ResultsDataset() = default;

void ResultsDataset::SetConnection(const std::filesystem::path& databaseFile) { impl_->file = databaseFile; }
const std::filesystem::path& ResultsDataset::Connection() const { return impl_->file; }

void ResultsDataset::SetQueryText(std::string sql)
{
    impl_->engineSql = ExpandSelectAliases(sql);
    impl_->sql = std::move(sql);
}

const std::string& ResultsDataset::QueryText() const { return impl_->sql; }

void ResultsDataset::Open()
{
    Impl& d = *impl_;
    // An open dataset is left alone, so a new connection or query text takes effect only after
    // Close, or through Reopen. The reason for a failure is kept, so that later calls on the
    // closed dataset can repeat it.
    if (d.open) return;
    try {
        Load();
        d.openFailure.clear();
    } catch (const DatabaseError& e) {
        d.openFailure = e.what();
        throw;
    }
}

void ResultsDataset::Load()
{
    Impl& d = *impl_;
    if (d.file.empty()) throw DatabaseError("results dataset has no database file");
    if (d.sql.empty()) throw DatabaseError("results dataset has no query text");
    Database& db = d.Checked();
    try {
        d.rows.Load(db, d.engineSql, d.connections.Generation(d.file));
    } catch (const DatabaseError& e) {
        throw DatabaseError(std::string("opening the results: ") + e.what());
    }
    d.open = true;
    d.writer.Cancel();
    d.cursor.Opened(d.rows.Count());
    d.RowsChanged();
}

void ResultsDataset::Close()
{
    Impl& d = *impl_;
    if (!d.open) return;
    d.open = false;
    d.writer.Cancel();
    d.rows.Clear();
    d.cursor.Closed();
    d.RowsChanged();
}

void ResultsDataset::Reopen()
{
    // One change for the views: the new rows, or the closed dataset when
    // they cannot be read.
    Impl& d = *impl_;
    // Load is called while the dataset is still open, so the observer is told once: by Load on
    // success, by Close on failure. An edit in progress is lost either way.
    try {
        Load();
        d.openFailure.clear();
    } catch (const DatabaseError& e) {
        Close();
        d.openFailure = e.what();
        throw;
    }
}

bool ResultsDataset::IsOpen() const { return impl_->open; }
std::uint64_t ResultsDataset::Generation() const { return impl_->open ? impl_->rows.Generation() : 0; }

bool ResultsDataset::Locate(const std::string& field, std::int64_t key)
{
    Impl& d = *impl_;
    int column = d.Column(field);
    Post();
    // A batch starts here: the file it writes must still be the one the rows
    // came from. One that was opened again (it had changed) is read afresh,
    // so that no reading is taken as already stored.
    d.Checked();
    if (d.connections.Generation(d.file) != d.rows.Generation()) {
        Load();
        column = d.Column(field);
    }
    const int row = d.rows.Find(column, key);
    if (row < 0) return false;
    d.Moved(d.cursor.MoveTo(row));
    return true;
}

const std::vector<std::string>& ResultsDataset::FieldNames() const { return impl_->rows.Names(); }
int ResultsDataset::FieldIndex(const std::string& field) const { return impl_->rows.Index(field); }

const Value& ResultsDataset::FieldValue(const std::string& field) const
{
    const int column = impl_->Column(field);
    impl_->RequireRow();
    return impl_->At(impl_->cursor.Row(), column);
}

std::string ResultsDataset::FieldText(const std::string& field) const { return ValueText(FieldValue(field)); }

void ResultsDataset::Edit()
{
    Impl& d = *impl_;
    d.RequireRow();
    if (d.writer.Editing()) return;
    d.writer.Edit(d.rows.Row(d.cursor.Row()));
}

void ResultsDataset::SetFieldText(const std::string& field, const std::string& text)
{
    Impl& d = *impl_;
    const int column = d.Column(field);
    if (!d.writer.Editing())
        throw DatabaseError("results dataset is not in edit mode; field " + field + " was not set");
    d.writer.Set(d.rows.Fields()[std::size_t(column)], column, text);
}

void ResultsDataset::Post()
{
    Impl& d = *impl_;
    d.RequireOpen();
    if (!d.writer.Editing()) return;
    if (!d.writer.HasChanges()) {
        d.writer.Cancel();
        return;
    }
    const Value key = d.Key("store the row");
    Database& db = d.CheckedFor("storing component", key);
    d.rows.ReplaceRow(d.cursor.Row(), d.writer.Post(db, d.rows.Fields(), key));
    if (d.observer) d.observer->RowChanged(d.cursor.Row());
}

void ResultsDataset::Cancel() { impl_->writer.Cancel(); }

void ResultsDataset::BeginBatch()
{
    Impl& d = *impl_;
    d.writer.BeginBatch();
    d.batchDb = nullptr;
}

namespace {

// After a batch's writes were lost, the rows show what the file holds.
void ReadAgain(ResultsDataset& dataset)
{
    try {
        if (dataset.IsOpen()) dataset.Reopen();
    } catch (const std::exception&) {
        // Closed then, with the reason kept for the next use.
    }
}

}  // namespace

void ResultsDataset::CommitBatch()
{
    Impl& d = *impl_;
    const bool pending = d.writer.Pending();
    try {
        d.writer.CommitBatch();
    } catch (const DatabaseError& e) {
        if (pending) ReadAgain(*this);
        throw DatabaseError(std::string("storing the batch: ") + e.what());
    }
}

void ResultsDataset::EndBatch() noexcept
{
    Impl& d = *impl_;
    if (d.writer.EndBatch()) {
        d.writer.Cancel();
        ReadAgain(*this);
    }
    d.batchDb = nullptr;
}

void ResultsDataset::First()
{
    Impl& d = *impl_;
    d.RequireOpen();
    Post();
    d.Moved(d.cursor.First(d.rows.Count()));
}

void ResultsDataset::Last()
{
    Impl& d = *impl_;
    d.RequireOpen();
    Post();
    d.Moved(d.cursor.Last(d.rows.Count()));
}

void ResultsDataset::Next() { MoveBy(1); }
void ResultsDataset::Prior() { MoveBy(-1); }

void ResultsDataset::MoveBy(int distance)
{
    Impl& d = *impl_;
    d.RequireOpen();
    Post();
    d.Moved(d.cursor.MoveBy(d.rows.Count(), distance));
}

void ResultsDataset::MoveTo(int row)
{
    Impl& d = *impl_;
    d.RequireOpen();
    if (row < 0 || row >= d.rows.Count())
        throw DatabaseError("row " + std::to_string(row) + " is not in the results (" + std::to_string(d.rows.Count()) +
                            " rows)");
    Post();
    d.Moved(d.cursor.MoveTo(row));
}

bool ResultsDataset::Eof() const { return !impl_->open || impl_->cursor.Eof(); }
bool ResultsDataset::Bof() const { return !impl_->open || impl_->cursor.Bof(); }
int ResultsDataset::RecNo() const { return impl_->open ? impl_->cursor.Row() : -1; }
int ResultsDataset::RecordCount() const { return impl_->open ? impl_->rows.Count() : 0; }
int ResultsDataset::FieldCount() const { return impl_->open ? int(impl_->rows.Fields().size()) : 0; }

const Value& ResultsDataset::ValueAt(int row, int column) const
{
    const Impl& d = *impl_;
    d.RequireOpen();
    if (row < 0 || row >= d.rows.Count() || column < 0 || column >= int(d.rows.Fields().size()))
        throw DatabaseError("cell (" + std::to_string(row) + ", " + std::to_string(column) + ") is not in the results");
    return d.At(row, column);
}

void ResultsDataset::DeleteCurrent()
{
    Impl& d = *impl_;
    d.RequireRow();
    d.writer.Cancel();
    const Value key = d.Key("delete the row");
    d.writer.Delete(d.CheckedFor("deleting component", key), key);
    d.rows.EraseRow(d.cursor.Row());
    d.cursor.RowRemoved(d.rows.Count());
    d.RowsChanged();
}

RowSet ResultsDataset::CopyRows() const
{
    impl_->RequireOpen();
    return impl_->rows.Copy();
}

// The observer is not owned and must outlive its registration; null ends the notifications.
void ResultsDataset::SetObserver(DatasetObserver* observer) { impl_->observer = observer; }

}  // namespace driftsort
