// The workbench's table: one row per file x codec x level x block size as they finish, then the
// "all files" rows, and a row for each file that could not be read. Sorting goes through
// SortRole, which holds numbers for the numeric columns. Each speed has its interval beside it
// ("±%", as the text table has it); the speed's hover text gives its figures in full, and a row
// that cannot be told apart from the fastest of its file is marked in the speed's cell.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <optional>
#include <vector>

#include "bench/measure.h"
#include "bench/row_match.h"

namespace bb {

class ResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        File,
        Codec,
        Level,
        Block,
        Threads,
        Source,
        Compressed,
        Ratio,
        CompressMBps,
        CompressInterval,
        DecompressMBps,
        DecompressInterval,
        EndToEnd,
        Status,
        ColumnCount
    };
    static constexpr int SortRole = Qt::UserRole;
    // True on the row the Choose panel chose (drawn bold, on green).
    static constexpr int ChosenRole = Qt::UserRole + 1;
    // After a speed tied with the fastest of its file in the phase.
    static constexpr const char* kTiedMark = " \xE2\x89\x88";  // " ≈"

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Clear();
    // A finished row, with what went wrong on it (empty when nothing did).
    void AddRow(const CompareRow& row, const QString& message);
    // A file that could not be read: a row of its own, marked.
    void AddUnreadFile(const QString& file, const QString& message);
    // Replaces the measured rows by the run's final ones (with "all files" rows and the Pareto
    // marks), keeping each row's message and the unread files' rows.
    void SetFinalRows(const std::vector<CompareRow>& rows);
    void SetLinkMbps(double linkMbps);
    // Marks the chosen row, an index into Rows(); none clears the mark. Clear and SetFinalRows
    // clear it too: the choice is made again over the new rows.
    void SetChosen(std::optional<std::size_t> row);
    // Each measured row's changes against the row of the same key in another run (none: no
    // comparison), matched by bench's MatchRows as --baseline and report match. Throws Error,
    // changing nothing, when either side has two rows of one key; otherName names the other run.
    void CompareWith(const std::vector<CompareRow>& other, const std::string& otherName);

    // The measured rows, in the order they came: what export writes and the chart draws.
    std::vector<CompareRow> Rows() const;
    QString Message(int row) const { return entries_.at(static_cast<std::size_t>(row)).message; }

private:
    struct Entry {
        CompareRow row;
        QString message;
        bool unread = false;
    };
    std::vector<Entry> entries_;
    double linkMbps_ = 0;
    std::optional<std::size_t> chosen_;  // an index into entries_
};

}  // namespace bb
