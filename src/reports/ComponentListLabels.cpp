/*
 * Turns the component numbers of a result column into fixed-width labels and gathers them into
 * page texts. ListPages asks BoardPositionOf for each row's place and appends a ComponentLabel
 * when there is one; PageLines later cuts such a text back into its labels by length alone.
 */
#include "reports/ComponentListLabels.h"

#include <cmath>
#include <cstdio>

#include "common/Verdicts.h"

namespace driftsort {

namespace {

std::optional<double> Number(const Value& h)
{
    if (auto i = std::get_if<std::int64_t>(&h)) return double(*i);
    if (auto d = std::get_if<double>(&h)) return *d;
    return std::nullopt;
}

}  // namespace

std::optional<BoardPosition> BoardPositionOf(const Value& h)
{
    const auto n = Number(h);
    if (!n || !std::isfinite(*n) || std::trunc(*n) != *n) return std::nullopt;
    // The range is checked before the cast, since converting a double that int cannot hold is
    // undefined.
    if (*n < 1 || *n > BoardCount * PositionsPerBoard) return std::nullopt;
    const int component = int(*n);
    // 129 gives 128 / 128 + 1 = board 2, position 1; 768 gives board 6, position 128.
    return BoardPosition{(component - 1) / PositionsPerBoard + 1, (component - 1) % PositionsPerBoard + 1};
}

std::optional<ListKind> ListKindOf(std::string_view verdict)
{
    if (verdict == FailVerdict) return ListKind::Fail;
    if (verdict == PassVerdict) return ListKind::Pass;
    return std::nullopt;
}

const char* ListSuffix(ListKind kind) { return kind == ListKind::Fail ? " Fail" : " Pass"; }

std::string ComponentLabel(BoardPosition place, ListKind kind)
{
    char text[16];
    // One digit, "-", three digits and a five-character suffix make exactly LabelLength.
    std::snprintf(text, sizeof text, "%d-%03d", place.board, place.position);
    return text + std::string(ListSuffix(kind));
}

std::vector<std::string> ListPages(const std::vector<Value>& hColumn, ListKind kind)
{
    // Rounds up: 43 rows need two pages, no rows none.
    std::vector<std::string> pages((hColumn.size() + LabelsPerPage - 1) / LabelsPerPage);
    for (std::size_t i = 0; i < hColumn.size(); ++i)
        if (const auto place = BoardPositionOf(hColumn[i])) pages[i / LabelsPerPage] += ComponentLabel(*place, kind);
    return pages;
}

std::vector<std::string> PageLines(const std::string& pageText)
{
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < pageText.size() / LabelLength; ++n)
        lines.push_back(pageText.substr(n * LabelLength, LabelLength));
    return lines;
}

}  // namespace driftsort
