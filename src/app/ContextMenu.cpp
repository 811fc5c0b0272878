#include <QClipboard>
#include <QGuiApplication>

#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/ResultView.h"
#include "market/Endpoints.h"

namespace vantrel {

namespace {

// Columns of a goods row.
constexpr int kGoodsNameColumn = 1;
constexpr int kGoodsIdColumn = 2;

// A cell of the selected row of the active list; empty when no row is selected.
GbkText SelectedCell(MainWindow& window, int column) {
    const ResultView* list = window.ActiveResults();
    const PromotedGoodsRow* row = list->Model()->RowAt(list->SelectedRow());
    return row == nullptr ? GbkText() : (*row)[static_cast<size_t>(column)];
}

void PutOnClipboard(const GbkText& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(text));
}

}  // namespace

void OpenGoodsLink(MainWindow& window) {
    OpenAddress(window,
                MakeGoodsPageUrl(window.Context().hosts, SelectedCell(window, kGoodsIdColumn)));
}

void CopyGoodsTitle(MainWindow& window) { PutOnClipboard(SelectedCell(window, kGoodsNameColumn)); }

void CopyGoodsId(MainWindow& window) { PutOnClipboard(SelectedCell(window, kGoodsIdColumn)); }

}  // namespace vantrel
