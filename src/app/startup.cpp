#include "app/startup.h"

#include "app/module1.h"
#include "ui/main/frm_prcs_info.h"

namespace Module1 {

void Main() {
    ReadStartupSettings();
    auto* window = new frmPrcsInfo();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Show();
}

}  // namespace Module1
