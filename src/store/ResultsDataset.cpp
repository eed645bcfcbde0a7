/*
 * Holds the rows of one query in memory with a cursor, and writes edits of single rows back to
 * table xxx. Open or Reopen loads every row through the shared connection; Edit copies the current
 * row into a buffer, SetFieldText changes the copy, and Post stores it in its own transaction
 * before the in-memory row is updated. Moving the cursor posts a pending edit first, because the
 * buffer belongs to the current row. Rows carry the generation of the connection they came from,
 * so that Locate can tell when the file was opened anew. An observer is told after the state has
 * changed.
 */
#include "store/ResultsDataset.h"

#include <algorithm>

#include "common/Conversions.h"
#include "store/DatabaseConnections.h"
#include "store/FieldConversion.h"

namespace driftsort {

namespace {

// The table whose columns the dataset writes back, and its key.
constexpr const char* WritableTable = "xxx";
constexpr const char* KeyColumn = "h";

struct Field {
    std::string name;
    std::string column;  // of table xxx; empty for computed columns
    Affinity affinity = Affinity::Real;
};

// Column names cannot be bound as parameters, so they are quoted into the text with inner quotes
// doubled: a"b becomes "a""b".
std::string Quoted(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

struct ResultsDataset::Impl {
    explicit Impl(DatabaseConnections& c) : connections(c) {}

    DatabaseConnections& connections;
    std::filesystem::path file;
    std::string sql;
    DatasetObserver* observer = nullptr;

    bool open = false;
    std::string openFailure;       // why the last open failed, until one succeeds
    std::uint64_t generation = 0;  // of the connection the rows were read from
    std::vector<std::string> names;
    std::vector<Field> fields;
    // Row after row, fields.size() values each: one block for all rows, kept
    // from one open to the next.
    std::vector<Value> cells;
    std::vector<Value> spare;  // emptied, for the next open to read into
    // The position is -1 when there is no row. The two flags record how the cursor got there and
    // do not follow from pos: a Next on the last row leaves pos alone and sets eof.
    int pos = -1;
    bool bof = true;
    bool eof = true;

    bool editing = false;
    // While editing, this is a copy of the whole current row, with one mark per field in changed;
    // outside an edit both hold leftovers.
    std::vector<Value> buffer;
    std::vector<bool> changed;

    // The check for no fields avoids a division by zero. With 7 fields, 21 cells are 3 rows, and
    // row 2, column 3 is cell 2 * 7 + 3 = 17.
    int Count() const { return fields.empty() ? 0 : int(cells.size() / fields.size()); }
    bool Empty() const { return cells.empty(); }
    Value& Cell(int row, int column) { return cells[std::size_t(row) * fields.size() + std::size_t(column)]; }
    const Value& Cell(int row, int column) const
    {
        return cells[std::size_t(row) * fields.size() + std::size_t(column)];
    }

    void RequireOpen() const
    {
        if (!open)
            throw DatabaseError(openFailure.empty() ? std::string("results dataset is not open")
                                                    : "results dataset is not open, since: " + openFailure);
    }
    void RequireRow() const
    {
        RequireOpen();
        if (Empty()) throw DatabaseError("results dataset has no current row (it is empty)");
    }
    // Matching ignores ASCII case and takes the first of equal names. On a closed dataset the
    // names are gone, so the result is -1.
    int Index(const std::string& field) const
    {
        const std::string wanted = AsciiLower(field);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (AsciiLower(names[i]) == wanted) return int(i);
        return -1;
    }
    int Column(const std::string& field) const
    {
        RequireOpen();
        const int i = Index(field);
        if (i < 0) throw DatabaseError("results dataset has no field " + field);
        return i;
    }
    const Value& At(int row, int column) const
    {
        // Readers see the pending values of the row being edited, although they are not stored
        // yet.
        return editing && row == pos ? buffer[std::size_t(column)] : Cell(row, column);
    }
    void RowsChanged() const
    {
        if (observer) observer->RowsChanged();
    }
    void MoveCursor(int to, bool atBof, bool atEof)
    {
        // The flags are set even when the row stays the same, but the observer hears only of a
        // real change of row.
        bof = atBof;
        eof = atEof;
        if (to == pos) return;
        pos = to;
        if (observer) observer->CursorMoved();
    }
    // The key that identifies the current row in the table.
    Value Key(const char* doing) const
    {
        // The key is found by its table column, so an alias in the query does no harm. It is read
        // from the stored cells and not the edit buffer: when h itself is edited, the old value
        // still finds the row. A null key would match nothing in the WHERE clause and is refused.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].column == KeyColumn) {
                const Value& v = Cell(pos, int(i));
                if (IsNull(v)) break;
                return v;
            }
        throw DatabaseError(std::string("cannot ") + doing + ": the row has no component number h of table xxx");
    }
    // Runs one statement in its own committed transaction; returns the rows it changed.
    int Commit(const std::string& statement, const std::vector<Value>& parameters)
    {
        Database& db = connections.Get(file);
        // The write lock is taken at the start, so a conflict with another writer shows before the
        // statement runs.
        db.Execute("BEGIN IMMEDIATE");
        try {
            // The statement lives inside the try block, so on an exception it is reset before
            // ROLLBACK is run.
            Statement s = db.Reuse(statement);
            for (std::size_t i = 0; i < parameters.size(); ++i)
                s.Bind(int(i) + 1, parameters[i]);
            s.Step();
            // The count is read directly after the step, before another statement is executed on
            // the connection.
            const int changes = db.Changes();
            db.Execute("COMMIT");
            // Without this, the next Get would take our own commit for a change by another program
            // and open the file again.
            db.NoteWritten();
            return changes;
        } catch (...) {
            try {
                db.Execute("ROLLBACK");
            } catch (const DatabaseError&) {
                // The failed statement may have ended the transaction already.
            }
            throw;
        }
    }
};

ResultsDataset::ResultsDataset(DatabaseConnections& connections) : impl_(std::make_unique<Impl>(connections)) {}
ResultsDataset::~ResultsDataset() = default;

void ResultsDataset::SetConnection(const std::filesystem::path& databaseFile) { impl_->file = databaseFile; }
const std::filesystem::path& ResultsDataset::Connection() const { return impl_->file; }
void ResultsDataset::SetQueryText(std::string sql) { impl_->sql = std::move(sql); }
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
    // Everything is read into locals first and the members are replaced only when the last row has
    // arrived. A failure therefore leaves the previous rows and cursor as they were; Open and
    // Reopen decide what follows.
    Database& db = d.connections.Get(d.file);
    std::vector<std::string> names;
    std::vector<Field> fields;
    // Into the block of the open before the last, so that a batch's reopen
    // allocates nothing for the rows.
    std::vector<Value> cells = std::move(d.spare);
    cells.clear();
    try {
        Statement s = db.Reuse(d.sql);
        // Names and types after the first step: a statement kept from before
        // a change of the schema is prepared again by it.
        bool row = s.Step();
        const int columns = s.ColumnCount();
        for (int i = 0; i < columns; ++i) {
            Field f{s.ColumnName(i), {}, AffinityOf(s.DeclaredType(i))};
            // Only columns that come from table xxx get a column name here; for the others it
            // stays empty, and SetFieldText refuses them.
            if (AsciiLower(s.OriginTable(i)) == WritableTable) f.column = AsciiLower(s.OriginColumn(i));
            names.push_back(f.name);
            fields.push_back(std::move(f));
        }
        for (; row && columns > 0; row = s.Step())
            s.AppendColumns(cells);
    } catch (const DatabaseError& e) {
        // The block goes back even after a failure, so its memory is still there for the next
        // load.
        cells.clear();
        d.spare = std::move(cells);
        throw DatabaseError(std::string("opening the results: ") + e.what());
    }
    d.names = std::move(names);
    d.fields = std::move(fields);
    // Two blocks take turns: the first load fills X, the second Y and the third X again. Clearing
    // a vector keeps its capacity, so rows of similar number need no new block.
    std::swap(d.cells, cells);
    cells.clear();
    d.spare = std::move(cells);
    // This must be the number of the connection just read, since Locate compares it to see whether
    // the rows are out of date.
    d.generation = d.connections.Generation(d.file);
    d.open = true;
    d.editing = false;
    d.pos = d.Empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.Empty();
    d.RowsChanged();
}

void ResultsDataset::Close()
{
    Impl& d = *impl_;
    // A pending edit is dropped, not posted. The file and the query text stay set for the next
    // Open.
    if (!d.open) return;
    d.open = false;
    d.editing = false;
    d.names.clear();
    d.fields.clear();
    d.cells.clear();
    d.pos = -1;
    d.bof = d.eof = true;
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
std::uint64_t ResultsDataset::Generation() const { return impl_->open ? impl_->generation : 0; }

bool ResultsDataset::Locate(const std::string& field, std::int64_t key)
{
    Impl& d = *impl_;
    // The field is checked before Post, so that a wrong name throws without storing anything.
    int column = d.Column(field);
    Post();
    // A batch starts here: the file it writes must still be the one the rows
    // came from. One that was opened again (it had changed) is read afresh,
    // so that no reading is taken as already stored.
    d.connections.Get(d.file);
    // After a fresh load the column is looked up again, as its place may differ and the field may
    // be gone.
    if (d.connections.Generation(d.file) != d.generation) {
        Load();
        column = d.Column(field);
    }
    for (int r = 0; r < d.Count(); ++r) {
        const Value& v = d.Cell(r, column);
        // The value may be held as an integer or as a real, so key 12 matches both 12 and 12.0;
        // null and text never match. The first hit wins, and without one the cursor is not moved
        // by the search.
        const auto* i = std::get_if<std::int64_t>(&v);
        const auto* x = std::get_if<double>(&v);
        if ((i && *i == key) || (x && *x == double(key))) {
            d.MoveCursor(r, false, false);
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& ResultsDataset::FieldNames() const { return impl_->names; }
int ResultsDataset::FieldIndex(const std::string& field) const { return impl_->Index(field); }

const Value& ResultsDataset::FieldValue(const std::string& field) const
{
    const int column = impl_->Column(field);
    impl_->RequireRow();
    // The reference points into the rows or the edit buffer, so it holds only until these next
    // change.
    return impl_->At(impl_->pos, column);
}

std::string ResultsDataset::FieldText(const std::string& field) const { return ValueText(FieldValue(field)); }

void ResultsDataset::Edit()
{
    Impl& d = *impl_;
    d.RequireRow();
    // A second Edit keeps the changes made so far instead of copying the row again.
    if (d.editing) return;
    const auto row = d.cells.begin() + std::ptrdiff_t(std::size_t(d.pos) * d.fields.size());
    d.buffer.assign(row, row + std::ptrdiff_t(d.fields.size()));
    d.changed.assign(d.buffer.size(), false);
    d.editing = true;
}

void ResultsDataset::SetFieldText(const std::string& field, const std::string& text)
{
    Impl& d = *impl_;
    const int column = d.Column(field);
    if (!d.editing) throw DatabaseError("results dataset is not in edit mode; field " + field + " was not set");
    const Field& f = d.fields[std::size_t(column)];
    if (f.column.empty()) throw DatabaseError("field " + f.name + " cannot be modified: the query computes it");
    // Conversion may throw; the buffer and its mark are then untouched and the edit goes on.
    d.buffer[std::size_t(column)] = ConvertFieldText(f.affinity, f.name, text);
    d.changed[std::size_t(column)] = true;
}

void ResultsDataset::Post()
{
    Impl& d = *impl_;
    d.RequireOpen();
    if (!d.editing) return;
    // Only the fields that were set are written, so columns left alone keep what the table holds.
    // Setting a and b gives UPDATE xxx SET "a" = ?, "b" = ? WHERE "h" = ?, with the parameters in
    // that same order and the key last. When storing throws, the edit stays pending, so it can be
    // posted again or cancelled.
    std::string assignments;
    std::vector<Value> parameters;
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        if (!d.changed[i]) continue;
        assignments += (assignments.empty() ? "" : ", ") + Quoted(d.fields[i].column) + " = ?";
        parameters.push_back(d.buffer[i]);
    }
    if (parameters.empty()) {
        d.editing = false;
        return;
    }
    const Value key = d.Key("store the row");
    parameters.push_back(key);
    int changes = 0;
    try {
        changes = d.Commit(
            "UPDATE " + std::string(WritableTable) + " SET " + assignments + " WHERE " + Quoted(KeyColumn) + " = ?",
            parameters);
    } catch (const DatabaseError& e) {
        throw DatabaseError("storing component " + ValueText(key) + ": " + e.what());
    }
    // Zero changes mean that no row has this key any more; the in-memory row then keeps its old
    // values.
    if (changes != 1)
        throw DatabaseError("storing component " + ValueText(key) + ": it is no longer in table xxx of " +
                            d.file.string());
    // The buffer replaces the row without running the query again, so computed columns such as cz1
    // keep their old values until the next load.
    std::move(d.buffer.begin(), d.buffer.end(), d.cells.begin() + std::ptrdiff_t(std::size_t(d.pos) * d.fields.size()));
    d.editing = false;
    if (d.observer) d.observer->RowChanged(d.pos);
}

void ResultsDataset::Cancel() { impl_->editing = false; }

void ResultsDataset::First()
{
    Impl& d = *impl_;
    d.RequireOpen();
    Post();
    // On an empty result both flags are set and the position is -1.
    d.MoveCursor(d.Count() ? 0 : -1, true, d.Empty());
}

void ResultsDataset::Last()
{
    Impl& d = *impl_;
    d.RequireOpen();
    Post();
    d.MoveCursor(d.Count() - 1, d.Empty(), true);
}

void ResultsDataset::Next() { MoveBy(1); }
void ResultsDataset::Prior() { MoveBy(-1); }

void ResultsDataset::MoveBy(int distance)
{
    Impl& d = *impl_;
    d.RequireOpen();
    Post();
    if (d.Empty()) {
        d.MoveCursor(-1, true, true);
        return;
    }
    // Steps past an end stop at the last or first row and set the flag. With 10 rows, row 8 plus 5
    // stops at 9 with eof, and row 2 minus 5 stops at 0 with bof. A distance of 0 only posts and
    // leaves the flags alone.
    const long target = long(d.pos) + distance;
    if (target >= d.Count())
        d.MoveCursor(d.Count() - 1, false, true);
    else if (target < 0)
        d.MoveCursor(0, true, false);
    else if (distance != 0)
        d.MoveCursor(int(target), false, false);
}

void ResultsDataset::MoveTo(int row)
{
    Impl& d = *impl_;
    d.RequireOpen();
    // The row is checked before Post, so a wrong number leaves a pending edit as it is.
    if (row < 0 || row >= d.Count())
        throw DatabaseError("row " + std::to_string(row) + " is not in the results (" + std::to_string(d.Count()) +
                            " rows)");
    Post();
    d.MoveCursor(row, false, false);
}

// A closed dataset counts as being at both ends, so a loop that runs until Eof does not start on
// it.
bool ResultsDataset::Eof() const { return !impl_->open || impl_->eof; }
bool ResultsDataset::Bof() const { return !impl_->open || impl_->bof; }
int ResultsDataset::RecNo() const { return impl_->open ? impl_->pos : -1; }
int ResultsDataset::RecordCount() const { return impl_->open ? impl_->Count() : 0; }
int ResultsDataset::FieldCount() const { return impl_->open ? int(impl_->fields.size()) : 0; }

const Value& ResultsDataset::ValueAt(int row, int column) const
{
    const Impl& d = *impl_;
    d.RequireOpen();
    if (row < 0 || row >= d.Count() || column < 0 || column >= int(d.fields.size()))
        throw DatabaseError("cell (" + std::to_string(row) + ", " + std::to_string(column) + ") is not in the results");
    return d.At(row, column);
}

void ResultsDataset::DeleteCurrent()
{
    Impl& d = *impl_;
    d.RequireRow();
    // The edit is dropped because its row is going. The number of deleted rows is not looked at:
    // one already missing from the table leaves the memory too.
    d.editing = false;
    const Value key = d.Key("delete the row");
    try {
        d.Commit("DELETE FROM " + std::string(WritableTable) + " WHERE " + Quoted(KeyColumn) + " = ?", {key});
    } catch (const DatabaseError& e) {
        throw DatabaseError("deleting component " + ValueText(key) + ": " + e.what());
    }
    const auto row = d.cells.begin() + std::ptrdiff_t(std::size_t(d.pos) * d.fields.size());
    d.cells.erase(row, row + std::ptrdiff_t(d.fields.size()));
    // The cursor stays at the same index, which is now the following row. Deleting row 9 of 10
    // moves it to 8, and deleting the only row gives -1.
    d.pos = std::min(d.pos, d.Count() - 1);
    d.bof = d.eof = d.Empty();
    d.RowsChanged();
}

RowSet ResultsDataset::CopyRows() const
{
    const Impl& d = *impl_;
    d.RequireOpen();
    RowSet set{d.names, {}};
    set.rows.reserve(std::size_t(d.Count()));
    // The copy takes the stored cells, so a pending edit is not in it. Without fields there are no
    // cells either, and the loop does not run.
    for (auto row = d.cells.begin(); row != d.cells.end(); row += std::ptrdiff_t(d.fields.size()))
        set.rows.emplace_back(row, row + std::ptrdiff_t(d.fields.size()));
    return set;
}

// The observer is not owned and must outlive its registration; null ends the notifications.
void ResultsDataset::SetObserver(DatasetObserver* observer) { impl_->observer = observer; }

}  // namespace driftsort
