#pragma once

// The main window's rows as the benchmarks pick them: without input events, so that only the
// window's own work is timed.

#include "platform/toolkit/list_view.h"
#include "ui/main/frm_prcs_info.h"

namespace zarvik::bench {

// Selects the first row of name, as a click would; whether there was one.
inline bool selectRowNamed(ui::frmPrcsInfo& window, const QString& name) {
    auto* view = window.findChild<toolkit::ListView*>(QStringLiteral("ListView"));
    for (int row = 0; row < view->Count(); ++row) {
        if (view->Item(row).Text() != name)
            continue;
        view->setCurrentIndex(view->model()->index(row, 0));
        window.ListView_ItemClick(&view->Item(row));
        return view->SelectedItem() == &view->Item(row);
    }
    return false;
}

}  // namespace zarvik::bench
