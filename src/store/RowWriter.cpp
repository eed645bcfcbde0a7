/*
 * Turns an edited row into an UPDATE, or a key into a DELETE, and runs it with bound parameters in
 * a transaction. Edit fills the buffer, Set marks what changed, and Post builds the statement from
 * the marked columns. Store chooses the transaction: outside a batch each write has its own, while
 * the first write of a batch begins one that stays open across calls and written_ remembers the
 * writes made in it. Edit must come before Set and Post, since both index the buffer it sizes.
 */
#include "store/RowWriter.h"

#include <exception>
#include <utility>

#include "common/PathText.h"
#include "store/Database.h"

namespace driftsort {

namespace {

// The table whose columns are written back, and its key.
constexpr const char* WritableTable = "xxx";
constexpr const char* KeyColumn = "h";

// Doubles a quote inside a name, as SQL requires, so that it does not end the name early.
std::string Quoted(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string KeyCondition() { return " WHERE " + Quoted(KeyColumn) + " = ?"; }

}  // namespace

void RowWriter::Edit(std::vector<Value> row)
{
    buffer_ = std::move(row);
    changed_.assign(buffer_.size(), false);
    editing_ = true;
}

void RowWriter::Set(const DatasetField& field, int column, const std::string& text)
{
    if (field.column.empty()) throw DatabaseError("field " + field.name + " cannot be modified: the query computes it");
    buffer_[std::size_t(column)] = ConvertFieldText(field.affinity, field.name, text);
    // Reached only when the conversion did not throw, so a rejected text sets no mark.
    changed_[std::size_t(column)] = true;
}

bool RowWriter::HasChanges() const
{
    for (bool c : changed_)
        if (c) return true;
    return false;
}

// At least one field must be marked (HasChanges), or SET has nothing after it. With a and b
// changed the text is UPDATE xxx SET "a" = ?, "b" = ? WHERE "h" = ?, and the parameters follow in
// that order.
std::vector<Value> RowWriter::Post(Database& db, const std::vector<DatasetField>& fields, const Value& key)
{
    Write write;
    std::string assignments;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!changed_[i]) continue;
        assignments += (assignments.empty() ? "" : ", ") + Quoted(fields[i].column) + " = ?";
        write.parameters.push_back(buffer_[i]);
    }
    // The key comes from the caller and not from the buffer, so a row whose h was edited is still
    // found by its old h.
    write.parameters.push_back(key);
    write.sql = "UPDATE " + std::string(WritableTable) + " SET " + assignments + KeyCondition();
    int changes = 0;
    try {
        changes = Store(db, std::move(write));
    } catch (const DatabaseError& e) {
        throw DatabaseError("storing component " + ValueText(key) + ": " + e.what());
    }
    if (changes != 1)
        throw DatabaseError("storing component " + ValueText(key) + ": it is no longer in table xxx of " +
                            Utf8FromPath(db.File()));
    editing_ = false;
    return std::move(buffer_);
}

void RowWriter::Delete(Database& db, const Value& key)
{
    // The edit ends even when the delete then fails.
    editing_ = false;
    try {
        Store(db, {"DELETE FROM " + std::string(WritableTable) + KeyCondition(), {key}});
    } catch (const DatabaseError& e) {
        throw DatabaseError("deleting component " + ValueText(key) + ": " + e.what());
    }
}

int RowWriter::Run(Database& db, const Write& write)
{
    Statement s = db.Reuse(write.sql);
    for (std::size_t i = 0; i < write.parameters.size(); ++i)
        s.Bind(int(i) + 1, write.parameters[i]);
    s.Step();
    return db.Changes();
}

int RowWriter::Store(Database& db, Write write)
{
    if (!batch_) {
        // IMMEDIATE takes the write lock at once, so a locked file is noticed before the row is
        // touched.
        db.Execute("BEGIN IMMEDIATE");
        int changes = 0;
        try {
            changes = Run(db, write);
            db.Execute("COMMIT");
        } catch (...) {
            try {
                db.Execute("ROLLBACK");
            } catch (const DatabaseError&) {
                // The failed statement may have ended the transaction already.
            }
            throw;
        }
        db.NoteWritten();
        return changes;
    }
    if (open_ && open_ != &db) throw DatabaseError("a batch writes into one database file only");
    if (!open_) {
        db.Execute("BEGIN IMMEDIATE");
        open_ = &db;
    }
    try {
        const int changes = Run(db, write);
        // A write that changed no row is not remembered: replaying it would add nothing, and it
        // must not make the batch pending.
        if (changes > 0) written_.push_back(std::move(write));
        return changes;
    } catch (...) {
        // Some failures make the engine roll the whole transaction back:
        // the writes before this one are made again, so that the batch
        // keeps them, as a commit per row would have.
        if (!db.InTransaction()) Replay();
        throw;
    }
}

// Runs while Store is handling the first failure, so it reports through lost_ instead of throwing.
// CommitBatch then refuses the batch.
void RowWriter::Replay() noexcept
{
    Database& db = *open_;
    try {
        db.Execute("BEGIN IMMEDIATE");
        for (const Write& w : written_)
            Run(db, w);
    } catch (const std::exception& e) {
        Rollback();
        lost_ = e.what();
        // A text in lost_ is also the sign of the loss, so it must not be empty.
        if (lost_.empty()) lost_ = "unknown failure";
    }
}

void RowWriter::Rollback() noexcept
{
    if (!open_) return;
    try {
        if (open_->InTransaction()) open_->Execute("ROLLBACK");
    } catch (const std::exception&) {
        // The engine ends the transaction itself when it cannot roll back.
    }
    open_ = nullptr;
}

void RowWriter::BeginBatch()
{
    Rollback();
    written_.clear();
    lost_.clear();
    batch_ = true;
}

void RowWriter::CommitBatch()
{
    // Tested before open_: a write after the loss may have begun a new transaction, and committing
    // that would store only the tail of the batch.
    if (!lost_.empty()) {
        const std::string why = lost_;
        Rollback();
        written_.clear();
        lost_.clear();
        throw DatabaseError("the rows written before the failure could not be written again: " + why);
    }
    if (!open_) {
        written_.clear();
        return;
    }
    Database& db = *open_;
    try {
        db.Execute("COMMIT");
    } catch (...) {
        Rollback();
        written_.clear();
        throw;
    }
    open_ = nullptr;
    written_.clear();
    db.NoteWritten();
}

bool RowWriter::EndBatch() noexcept
{
    // Asked first, because the clearing below would make the answer false.
    const bool dropped = Pending();
    Rollback();
    written_.clear();
    lost_.clear();
    batch_ = false;
    return dropped;
}

}  // namespace driftsort
