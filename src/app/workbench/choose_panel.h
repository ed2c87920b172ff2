// The workbench's Choose panel: the objective, the constraints and the cost objective's prices, as
// choose takes them; and the choice over the rows shown, in the report layer's words. The window
// asks bench's Choose with the panel's criteria and marks the winner in the table and the chart.
#pragma once

#include <QGroupBox>
#include <QString>
#include <vector>

#include "app/workbench/workbench_settings.h"
#include "bench/choose.h"

class QComboBox;
class QDoubleSpinBox;
class QPlainTextEdit;
class QWidget;

namespace bb {

// The panel's values as Choose takes them; the link speed is the Measurement box's. A constraint
// of 0 is none; the prices go with the cost objective only.
ChooseCriteria CriteriaOf(const ChooseSettings& values, double linkMbps);

// What the panel says of a choice: the winner's line and the paragraph that says why (or that no
// codec meets every constraint, and the nearest).
QString ChoiceText(const std::vector<CompareRow>& rows, const Choice& choice, const ChooseCriteria& criteria);

class ChoosePanel : public QGroupBox {
    Q_OBJECT

public:
    explicit ChoosePanel(QWidget* parent = nullptr);

    void SetValues(const ChooseSettings& values);
    ChooseSettings Values() const;
    // Before there are rows: what the panel will do with them.
    void ShowWaiting(const ChooseCriteria& criteria);
    void ShowText(const QString& text);
    QString Text() const;

signals:
    // Any of the panel's values changed.
    void changed();

private:
    QDoubleSpinBox* AddBox(double max, int decimals, double step, const QString& suffix, const QString& none);
    QWidget* MakeCostBox();
    void ShowCost();

    QComboBox* objective_ = nullptr;
    QDoubleSpinBox* minCompress_ = nullptr;
    QDoubleSpinBox* minDecompress_ = nullptr;
    QDoubleSpinBox* maxHeap_ = nullptr;
    QDoubleSpinBox* maxRatio_ = nullptr;
    QWidget* cost_ = nullptr;
    QDoubleSpinBox* storage_ = nullptr;
    QDoubleSpinBox* months_ = nullptr;
    QDoubleSpinBox* cpu_ = nullptr;
    QDoubleSpinBox* transfer_ = nullptr;
    QDoubleSpinBox* reads_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
};

}  // namespace bb
