#pragma once
// A result list: a ResultModel shown in report style, keyword groups always open with their
// goods rows lined up beneath, sorted by a click on a column title (arrival order until then).
// Ctrl+C copies the selected rows as tab-separated text; a double-click or Enter on a goods row
// asks for its goods page; a cell that is cut off shows its whole text as a tooltip, a rounded or
// missing one what is behind it.

#include <QModelIndex>
#include <QString>
#include <QTreeView>
#include <array>

#include "app/ResultModel.h"
#include "market/Formats.h"

namespace vantrel {

class ResultView : public QTreeView {
    Q_OBJECT

public:
    // columnWidths: the starting width of each column in pixels.
    explicit ResultView(const std::array<int, kPromotedGoodsColumns>& columnWidths,
                        QWidget* parent = nullptr);

    ResultModel* Model() const { return model_; }

    // Every row shown, groups and goods rows.
    int RowCount() const;
    // The selected row (column 0), or the current one when it is selected; invalid for none.
    QModelIndex SelectedRow() const;
    // The cells of the selected row when it is a goods row; nullptr otherwise.
    const PromotedGoodsRow* SelectedGoodsRow() const;
    // Makes the row of index current and its only selection and scrolls it into view; an invalid
    // index clears the selection.
    void SelectRow(const QModelIndex& index);
    // Puts the selected rows on the clipboard as tab-separated lines.
    void CopySelectedRows() const;

signals:
    // A goods row was double-clicked (or Enter pressed on it): its goods id as shown.
    void goodsActivated(const QString& goodsId);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Activate(const QModelIndex& index);
    // Whether the cell's text is wider than the part of the cell shown.
    bool IsCutOff(const QModelIndex& index);

    ResultModel* model_;
};

}  // namespace vantrel
