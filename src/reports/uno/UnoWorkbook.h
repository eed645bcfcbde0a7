#pragma once
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reports/Workbook.h"
#include "reports/uno/FormulaRetyping.h"
#include "reports/uno/OfficeSession.h"

namespace driftsort {

// A workbook in an office started for it alone.
class UnoWorkbook final : public Workbook {
public:
    // Throws NotAWorkbookError for a file the office does not read as an
    // Excel 97 workbook, SpreadsheetError when it cannot save it or fails.
    UnoWorkbook(std::unique_ptr<OfficeSession> session, const std::filesystem::path& file);
    ~UnoWorkbook() override;

    std::string FirstSheetName() override;
    bool FirstSheetProtected() override;
    void UnprotectFirstSheet(const std::string& password) override;
    void ProtectFirstSheet(const std::string& password) override;
    void SetText(int row, int column, const std::string& text) override;
    void SetBlock(int row, int column, const ReportBlock& block) override;
    bool Modified() override;
    void Save() override;
    void Close() override;

    // For tools that build on the document: the loaded spreadsheet document.
    const css::uno::Reference<css::lang::XComponent>& Document() const { return document_; }
    OfficeSession& Session() { return *session_; }

private:
    template <typename F>
    auto Call(const std::string& doing, F&& f) -> decltype(f());
    // f(index, sheet) on each sheet that is unprotected or that we may unprotect, unprotected meanwhile.
    template <typename F>
    void ForEachSheetWeMayChange(F&& f);

    std::unique_ptr<OfficeSession> session_;
    std::filesystem::path file_;
    css::uno::Reference<css::lang::XComponent> document_;
    css::uno::Reference<css::container::XIndexAccess> sheets_;
    css::uno::Reference<css::sheet::XSpreadsheet> sheet_;
    std::optional<std::string> firstSheetPassword_;  // the last one it was unprotected or protected with
    std::vector<RowSpan> written_;                   // rows of the first sheet that blocks were written into
    bool saved_ = false;                             // stored, and nothing written since
};

// Removes the lock file a killed office leaves beside a document; the
// documents we open are ours alone.
void RemoveStaleLock(const std::filesystem::path& file);

}  // namespace driftsort
