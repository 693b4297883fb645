#include "app/startup.h"

#include "app/module1.h"
#include "platform/management/provider.h"
#include "platform/management/remote_provider.h"
#include "ui/main/frm_prcs_info.h"

namespace Module1 {

void Main() {
    ReadStartupSettings();
    // Computers other than this one are reached over SSH.
    zarvik::wmi::setRemoteProvider(zarvik::wmi::makeRemoteProvider());
    auto* window = new frmPrcsInfo();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->Show();
}

}  // namespace Module1
