/*
 * Holds the run's rows for a table view and answers the view's questions about them by role and
 * column. Rows are appended while a run goes on, then SetFinalRows swaps the measured ones for the
 * final set and puts the files that could not be read after them. Row numbers in the view count
 * those unread files, whereas Rows() and SetChosen leave them out, so SetChosen converts between
 * the two. Cells are computed from the stored rows on each request, so a changed setting needs a
 * signal and no stored text.
 */
#include "app/workbench/results_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFileInfo>
#include <map>

#include "report/chart_style.h"
#include "report/columns.h"

namespace bb {

int ResultsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::ToolTipRole && (section == CompressInterval || section == DecompressInterval))
        return QStringLiteral("the 95% interval of the median, \u00B1 percent of it (none below %1 rounds)")
            .arg(kMinIntervalSamples);
    if (role != Qt::DisplayRole) return {};
    // Indexed by Column, so the order here must follow the enum. The \xC2\xB1 pairs are the UTF-8
    // bytes of the ± sign.
    static const char* const names[ColumnCount] = {
        "file",  "codec",         "level",     "block",           "threads",   "source",       "compressed",
        "ratio", "compress MB/s", "\xC2\xB1%", "decompress MB/s", "\xC2\xB1%", "end to end s", "verified"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(names[section]) : QVariant();
}

namespace {

// An absent figure becomes an invalid QVariant, which shows as an empty cell instead of a
// misleading 0.
QVariant Number(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }
QVariant Number(const std::optional<std::int64_t>& value) {
    return value ? QVariant(static_cast<qlonglong>(*value)) : QVariant();
}

QString StatusText(const CompareRow& row, bool unread) {
    // Tested before failed because AddUnreadFile sets failed on its rows as well.
    if (unread) return QStringLiteral("not read");
    if (row.failed) return QStringLiteral("failed");
    return row.verified ? QStringLiteral("yes") : QStringLiteral("NO");
}

// The interval as the text table writes it: its half-width in percent of the median, or why
// there is none.
QString IntervalText(const Timing& t) { return QString::fromStdString(report::IntervalText(t)); }

// A speed as the table shows it: the figure, the mark of a tie with the fastest, and against a
// run compared with its change ("+3.1%", "~" when within both runs' spreads).
QString SpeedText(const CompareRow& row, bool decompress) {
    // The speed must be present: data() returns before calling this when it is not. A tied speed
    // of 512.34 with a change of +3.1% reads "512.3 ≈ (+3.1%)"; the note takes the bracket only
    // when there is no change.
    QString text = QString::number(*(decompress ? row.decompressMBps : row.compressMBps), 'f', 1);
    if (decompress ? row.tiedDecompress : row.tiedCompress) text += QString::fromUtf8(ResultsModel::kTiedMark);
    const auto& change = decompress ? row.decompressChange : row.compressChange;
    if (change) text += QStringLiteral(" (%1)").arg(QString::fromStdString(report::ChangeText(*change)));
    else if (!row.changeNote.empty()) text += QStringLiteral(" (%1)").arg(QString::fromStdString(row.changeNote));
    return text;
}

bool IsSpeedColumn(int column) {
    return column == ResultsModel::CompressMBps || column == ResultsModel::CompressInterval ||
           column == ResultsModel::DecompressMBps || column == ResultsModel::DecompressInterval;
}

}  // namespace

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Entry& entry = entries_[static_cast<std::size_t>(index.row())];
    const CompareRow& row = entry.row;
    const bool bad = entry.unread || row.failed || !row.verified;
    // Both count unread rows, so they compare directly; an empty chosen_ equals no row.
    const bool chosen = chosen_ == static_cast<std::size_t>(index.row());
    if (role == ChosenRole) return chosen;
    if (role == Qt::FontRole && chosen) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // Up to three parts are joined by blank lines: the speed figures on the four speed columns,
    // the row's message, and the hint about the choice. Unread rows have no figures to give.
    if (role == Qt::ToolTipRole) {
        QString tip = IsSpeedColumn(index.column()) && !entry.unread
                          ? QString::fromStdString(SpeedFigures(
                                row, index.column() == DecompressMBps || index.column() == DecompressInterval))
                          : QString();
        if (!entry.message.isEmpty()) tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) + entry.message;
        if (chosen)
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                   QStringLiteral("Chosen: the Choose panel says why.");
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    if (role == Qt::BackgroundRole) {
        // Red wins over the chosen row's green, so a failed or unverified row stays visible as
        // such even when it is chosen.
        if (bad) return QVariant(QBrush(QColor(255, 215, 215)));
        return chosen ? QVariant(QBrush(QColor(205, 240, 205))) : QVariant();
    }
    // Level through EndToEnd are right-aligned as figures; this relies on the enum's order, with
    // file and codec before them and the status after.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= Level && index.column() < Status ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                  : QVariant();
    if (role != Qt::DisplayRole && role != SortRole) return {};
    const bool sort = role == SortRole;
    QVariant value;
    // For SortRole the numeric columns return raw numbers, so that 9.5 sorts below 10.2, which as
    // text would come after it. Cases that need separate display text return directly; the others
    // leave their figure in value.
    switch (index.column()) {
        case File:
            // Shown by name alone but sorted by the full path, so files of the same name in
            // different folders stay apart.
            return sort ? QString::fromStdString(row.file) : QFileInfo(QString::fromStdString(row.file)).fileName();
        case Codec: return QString::fromStdString(row.codec);
        case Level: value = row.level ? QVariant(*row.level) : QVariant(); break;
        case Block:
            if (entry.unread) return {};
            if (sort) return static_cast<qlonglong>(row.blockSize);
            // A size of 0 means the file was not cut into blocks; its sort value stays 0, which
            // puts "whole" before any positive size.
            return row.blockSize == 0 ? QStringLiteral("whole") : QString::number(row.blockSize);
        case Threads: value = entry.unread ? QVariant() : QVariant(row.threads); break;
        case Source: value = entry.unread ? QVariant() : QVariant(static_cast<qlonglong>(row.sourceBytes)); break;
        case Compressed: value = Number(row.compressedBytes); break;
        case Ratio:
            if (sort || !row.ratio) return Number(row.ratio);
            return QString::number(*row.ratio, 'f', 4);
        case CompressMBps:
        case DecompressMBps: {
            const auto& speed = index.column() == CompressMBps ? row.compressMBps : row.decompressMBps;
            if (sort || !speed) return Number(speed);
            return SpeedText(row, index.column() == DecompressMBps);
        }
        case CompressInterval:
        case DecompressInterval: {
            const auto& timing = index.column() == CompressInterval ? row.compress : row.decompress;
            if (!timing) return {};
            // Sorts by the interval's percentage; the displayed text may instead say why there is
            // no interval.
            return sort ? Number(PrecisionPercent(*timing)) : QVariant(IntervalText(*timing));
        }
        case EndToEnd: {
            // Worked out anew from the current link speed on each request, which is why
            // SetLinkMbps has nothing to recompute.
            const auto seconds = EndToEndSeconds(row, linkMbps_);
            if (sort || !seconds) return Number(seconds);
            return QString::number(*seconds, 'g', 4);
        }
        case Status: return StatusText(row, entry.unread);
        default: return {};
    }
    return value;
}

void ResultsModel::Clear() {
    beginResetModel();
    entries_.clear();
    chosen_.reset();
    endResetModel();
}

void ResultsModel::AddRow(const CompareRow& row, const QString& message) {
    const int at = rowCount();
    // The view must be told the position before entries_ grows. Appending at the end also keeps
    // chosen_ pointing at the same entry.
    beginInsertRows({}, at, at);
    entries_.push_back({row, message, false});
    endInsertRows();
}

void ResultsModel::AddUnreadFile(const QString& file, const QString& message) {
    CompareRow row;
    row.file = file.toStdString();
    // Gives the row the red background of a failure; the entry's unread flag further blanks the
    // block, thread and source cells, whose values were never measured.
    row.failed = true;
    const int at = rowCount();
    beginInsertRows({}, at, at);
    entries_.push_back({row, message, true});
    endInsertRows();
}

void ResultsModel::SetFinalRows(const std::vector<CompareRow>& rows) {
    // The final rows carry no messages, so those collected during the run are carried over by row
    // key. A row with no earlier message under its key, such as a newly added "all files" row,
    // gets an empty one.
    std::map<RowKey, QString> messages;
    std::vector<Entry> unread;
    for (Entry& entry : entries_) {
        if (entry.unread) unread.push_back(std::move(entry));
        else if (!entry.message.isEmpty()) messages[KeyOf(entry.row)] = entry.message;
    }
    beginResetModel();
    entries_.clear();
    chosen_.reset();
    for (const CompareRow& row : rows) {
        const auto found = messages.find(KeyOf(row));
        entries_.push_back({row, found == messages.end() ? QString() : found->second, false});
    }
    // Unread files go last, so after this call the measured rows occupy the first positions, in
    // the order given.
    for (Entry& entry : unread) entries_.push_back(std::move(entry));
    endResetModel();
}

void ResultsModel::SetLinkMbps(double linkMbps) {
    linkMbps_ = linkMbps;
    // Without rows the last index would be row -1, so there is nothing to announce.
    if (!entries_.empty()) emit dataChanged(index(0, EndToEnd), index(rowCount() - 1, EndToEnd));
}

void ResultsModel::SetChosen(std::optional<std::size_t> row) {
    std::optional<std::size_t> at;
    // Counts measured entries until the wanted one is reached. With entries measured, unread,
    // measured and row 1, the first raises the count to 1, the second is passed over and the third
    // matches, so at becomes 2. An unset row or one past the end leaves at empty.
    for (std::size_t i = 0, measured = 0; row && i < entries_.size(); ++i) {
        if (entries_[i].unread) continue;
        if (measured++ == *row) {
            at = i;
            break;
        }
    }
    if (at == chosen_) return;
    const std::optional<std::size_t> was = chosen_;
    chosen_ = at;
    // Both the row losing the mark and the one gaining it need repainting, over their full width
    // since the font and background change in each cell.
    for (const auto& changed : {was, at})
        if (changed) {
            const int at = static_cast<int>(*changed);
            emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
        }
}

void ResultsModel::CompareWith(const std::vector<CompareRow>& other, const std::string& otherName) {
    // Works on a copy, so when ApplyBaseline throws, entries_ and the view are still as they were.
    std::vector<CompareRow> rows = Rows();
    if (other.empty()) {
        for (CompareRow& row : rows) {
            row.compressChange.reset();
            row.decompressChange.reset();
            row.changeNote.clear();
        }
    } else {
        ApplyBaseline(rows, other, otherName, "these results");
    }
    // Goes through a model reset, which also drops the chosen row; the caller has to set it again.
    SetFinalRows(rows);
}

std::vector<CompareRow> ResultsModel::Rows() const {
    std::vector<CompareRow> rows;
    for (const Entry& entry : entries_)
        if (!entry.unread) rows.push_back(entry.row);
    return rows;
}

}  // namespace bb
