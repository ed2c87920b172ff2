/*
 * Carries a choice's settings between stored values, widgets and the criteria a choice is made
 * with, and puts its outcome into words. SetValues fills the boxes and Values reads them back,
 * while CriteriaOf works on such settings alone and touches no widget. An edit in a box or a new
 * objective ends in the one signal changed; the panel makes no choice itself, and its text comes
 * in through ShowText. The stored objective, the combo box's index and the Objective value are the
 * same number, so their orders must agree.
 */
#include "app/workbench/choose_panel.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "report/choice_text.h"

namespace bb {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// Zero and negative numbers mean no limit, and so does NaN, since it fails the comparison too.
std::optional<double> Limit(double value) { return value > 0 ? std::optional<double>(value) : std::nullopt; }

}  // namespace

ChooseCriteria CriteriaOf(const ChooseSettings& values, double linkMbps) {
    ChooseCriteria criteria;
    // Clamped before the cast, so that a stored number outside the enum still gives an objective:
    // -1 becomes the first, 99 becomes Cost. Cost is the upper bound here, so an objective placed
    // after it would be turned into Cost.
    criteria.objective = static_cast<Objective>(std::clamp(values.objective, 0, static_cast<int>(Objective::Cost)));
    criteria.minCompressMBps = Limit(values.minCompressMBps);
    criteria.minDecompressMBps = Limit(values.minDecompressMBps);
    // The criteria take whole bytes where the box has tenths of a MiB, hence the rounding: 0.1 MiB
    // is 104857.6 bytes and becomes 104858.
    if (values.maxHeapMiB > 0) criteria.maxHeapBytes = std::llround(values.maxHeapMiB * kMiB);
    criteria.maxRatio = Limit(values.maxRatio);
    criteria.linkMbps = std::max(linkMbps, 0.0);
    // The prices are shown, and asked for, with the cost objective only: hidden prices would
    // otherwise weigh in a choice the user cannot see them in.
    if (criteria.objective == Objective::Cost)
        criteria.cost = CostModel{values.storagePerGbMonth, values.months, values.cpuPerCoreHour, values.transferPerGb,
                                  values.reads};
    return criteria;
}

QString ChoiceText(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria) {
    // Of the terminal's lines, the winner's and its figures below it (the terms of its time or
    // cost); the panel's own boxes say what was asked.
    QString text;
    if (choice.Winner()) {
        const std::vector<std::string> lines = report::ChoiceLines(rows, choice, criteria);
        // Found by its opening word, so this depends on the wording of report::ChoiceLines; if no
        // line starts so, only the explanation below is returned.
        auto line =
            std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Winner"); });
        // The winner's line is not indented and is taken because it is first; after it, lines are
        // taken while they start with two spaces, and the first that does not ends the block.
        for (bool first = true; line != lines.end() && (first || line->starts_with("  ")); ++line, first = false)
            text += QString::fromStdString(*line) + QLatin1Char('\n');
        if (!text.isEmpty()) text += QLatin1Char('\n');
    }
    return text + QString::fromStdString(report::WhyText(rows, choice, criteria));
}

ChoosePanel::ChoosePanel(QWidget* parent) : QGroupBox(QStringLiteral("Choose"), parent) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    objective_ = new QComboBox;
    // In Objective's order: the index is the objective.
    objective_->addItems({QStringLiteral("smallest size"), QStringLiteral("fastest compress"),
                          QStringLiteral("fastest decompress"), QStringLiteral("shortest end to end over the link"),
                          QStringLiteral("lowest cost")});
    // Not as wide as its longest item: the chart beside the panel needs the room more.
    objective_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    objective_->setMinimumContentsLength(14);
    objective_->setToolTip(
        QStringLiteral("What the chosen codec is best at; end to end takes the link speed set "
                       "under Measurement"));
    minCompress_ = AddBox(1e6, 1, 10, QStringLiteral(" MB/s"), QStringLiteral("none"));
    minDecompress_ = AddBox(1e6, 1, 10, QStringLiteral(" MB/s"), QStringLiteral("none"));
    maxHeap_ = AddBox(1e7, 1, 16, QStringLiteral(" MiB"), QStringLiteral("none"));
    maxHeap_->setToolTip(QStringLiteral("The peak heap of a step (compress or decompress), as measured"));
    maxRatio_ = AddBox(100, 3, 0.05, QString(), QStringLiteral("none"));
    maxRatio_->setToolTip(QStringLiteral("Compressed / source"));
    form->addRow(QStringLiteral("Objective"), objective_);
    form->addRow(QStringLiteral("Min compress"), minCompress_);
    form->addRow(QStringLiteral("Min decompress"), minDecompress_);
    form->addRow(QStringLiteral("Max heap"), maxHeap_);
    form->addRow(QStringLiteral("Max ratio"), maxRatio_);
    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    text_->setMinimumHeight(80);
    layout->addLayout(form);
    layout->addWidget(MakeCostBox());
    layout->addWidget(text_, 1);
    // Room for its boxes and words; the chart beside it takes the rest.
    setMaximumWidth(340);
    // Connected only after the items are in: adding the first one moves the index from -1 to 0,
    // which would call ShowCost and emit changed from a half-built panel.
    connect(objective_, &QComboBox::currentIndexChanged, this, [this] {
        ShowCost();
        emit changed();
    });
    // The connection above missed the initial index, so the prices' visibility is set here once;
    // cost_ must exist by now, which MakeCostBox sees to.
    ShowCost();
}

// The box has no parent until a form layout takes it in. Its range and decimals also bind values
// set from code: with three decimals 0.12345 reads back as 0.123, and 0.0004 becomes 0, which
// turns a constraint off.
QDoubleSpinBox* ChoosePanel::AddBox(double max, int decimals, double step, const QString& suffix, const QString& none) {
    auto* box = new QDoubleSpinBox;
    box->setRange(0, max);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    box->setSuffix(suffix);
    // Nor as wide as its widest value.
    box->setMinimumWidth(90);
    // At 0 the box reads as its special text: the constraint is off.
    if (!none.isEmpty()) box->setSpecialValueText(none);
    connect(box, &QDoubleSpinBox::valueChanged, this, &ChoosePanel::changed);
    return box;
}

// Sets cost_, which ShowCost uses, so it has to run before that. The boxes get no special text: a
// price of 0 is a real price and is shown as a number.
QWidget* ChoosePanel::MakeCostBox() {
    cost_ = new QGroupBox(QStringLiteral("Prices, US dollars"));
    auto* form = new QFormLayout(cost_);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    storage_ = AddBox(1e6, 4, 0.005, QStringLiteral(" /GB-month"), {});
    months_ = AddBox(1e4, 1, 1, QStringLiteral(" months"), {});
    cpu_ = AddBox(1e6, 4, 0.01, QStringLiteral(" /core-hour"), {});
    transfer_ = AddBox(1e6, 4, 0.01, QStringLiteral(" /GB"), {});
    reads_ = AddBox(1e9, 1, 1, QString(), {});
    reads_->setToolTip(QStringLiteral("How often each stored byte is sent and decompressed after it is written"));
    form->addRow(QStringLiteral("Storage"), storage_);
    form->addRow(QStringLiteral("Kept for"), months_);
    form->addRow(QStringLiteral("CPU"), cpu_);
    form->addRow(QStringLiteral("Transfer"), transfer_);
    form->addRow(QStringLiteral("Reads"), reads_);
    return cost_;
}

// Only hides the prices; their boxes keep their values, and Values still returns them, so they are
// there again when the cost objective comes back.
void ChoosePanel::ShowCost() { cost_->setVisible(objective_->currentIndex() == static_cast<int>(Objective::Cost)); }

void ChoosePanel::SetValues(const ChooseSettings& values) {
    // One change signal for the lot, not one per box.
    {
        // Blocks what the panel emits, not what its boxes emit: their signals still arrive, but
        // the changed they lead to is dropped. The inner scope ends the block before the emit
        // below, which would otherwise be lost as well.
        const QSignalBlocker block(this);
        objective_->setCurrentIndex(std::clamp(values.objective, 0, objective_->count() - 1));
        minCompress_->setValue(values.minCompressMBps);
        minDecompress_->setValue(values.minDecompressMBps);
        maxHeap_->setValue(values.maxHeapMiB);
        maxRatio_->setValue(values.maxRatio);
        storage_->setValue(values.storagePerGbMonth);
        months_->setValue(values.months);
        cpu_->setValue(values.cpuPerCoreHour);
        transfer_->setValue(values.transferPerGb);
        reads_->setValue(values.reads);
    }
    ShowCost();
    // Emitted even when the new values equal the old ones.
    emit changed();
}

ChooseSettings ChoosePanel::Values() const {
    ChooseSettings values;
    values.objective = objective_->currentIndex();
    values.minCompressMBps = minCompress_->value();
    values.minDecompressMBps = minDecompress_->value();
    values.maxHeapMiB = maxHeap_->value();
    values.maxRatio = maxRatio_->value();
    values.storagePerGbMonth = storage_->value();
    values.months = months_->value();
    values.cpuPerCoreHour = cpu_->value();
    values.transferPerGb = transfer_->value();
    values.reads = reads_->value();
    return values;
}

void ChoosePanel::ShowWaiting(const ChooseCriteria& criteria) {
    ShowText(QStringLiteral("Once there are results, the codec with %1 is marked in the table and on the chart, "
                            "and why it was chosen is said here.")
                 .arg(QString::fromStdString(report::CriteriaText(criteria))));
}

// Setting a text, even the same one, puts the cursor and the scroll position back to the start, so
// an unchanged text is left alone and the reader keeps their place.
void ChoosePanel::ShowText(const QString& text) {
    if (text_->toPlainText() != text) text_->setPlainText(text);
}

QString ChoosePanel::Text() const { return text_->toPlainText(); }

}  // namespace bb
